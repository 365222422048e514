/*
 * Turns Mandarin text into phonemes in two stages: characters to tone-marked pinyin, then pinyin
 * to phonemes. `phonemize` walks the text character by character, writes marks, blanks and Latin
 * letters itself and hands the pinyin of the others to `phonemizePinyin`, which cuts it into
 * syllables for `phonemizeSyllable`. There `splitTone` takes the tone off, `normalizeSpelling`
 * brings the letters to the spelling the tables use, and the syllable is looked up whole or as an
 * initial plus a final. The tables are constant and nothing is kept between calls.
 */
#include "TavlenKokoro/ChinesePhonemizer.h"

#include <array>
#include <map>
#include <vector>

#include "TavlenKokoro/KokoroCharacters.h"
#include "platform/text/CanonicalEquivalence.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Spaces.h"
#include "platform/text/Transliterate.h"
#include "platform/text/Utf8.h"

namespace tavlen {

namespace {
namespace mandarin {

using Reading = std::pair<std::string_view, std::string_view>;

// Readings mark with 0 where the tone arrow goes.
constexpr std::array<Reading, 21> initials{{
    {"zh", "\u0288\u0282"}, {"ch", "\u0288\u0282\u02B0"}, {"sh", "\u0282"}, {"b", "p"},
    {"p", "p\u02B0"},       {"m", "m"},                   {"f", "f"},       {"d", "t"},
    {"t", "t\u02B0"},       {"n", "n"},                   {"l", "l"},       {"g", "k"},
    {"k", "k\u02B0"},       {"h", "x"},                   {"j", "t\u0255"}, {"q", "t\u0255\u02B0"},
    {"x", "\u0255"},        {"z", "ts"},                  {"c", "ts\u02B0"}, {"s", "s"},
    {"r", "\u027B"},
}};

// The keys are the full spellings that exist after `normalizeSpelling` and the y/w rewriting, so
// "iou", "uei" and "uen" stand here and not "iu", "ui" and "un". Keys and values are views of
// string literals, so they stay valid for the whole run.
const std::map<std::string_view, std::string_view>& finals() {
    static const std::map<std::string_view, std::string_view> table{
        {"iang", "ja0\u014B"}, {"iong", "j\u028A0\u014B"}, {"uang", "wa0\u014B"}, {"ueng", "w\u02590\u014B"},
        {"iao", "jau0"},       {"ian", "j\u025B0n"},       {"iou", "jou0"},       {"uai", "wai0"},
        {"uan", "wa0n"},       {"uei", "wei0"},            {"uen", "w\u02590n"},  {"\u00FCan", "\u0265\u025B0n"},
        {"\u00FCe", "\u0265e0"}, {"ang", "a0\u014B"},      {"eng", "\u02590\u014B"}, {"ing", "i0\u014B"},
        {"ong", "\u028A0\u014B"}, {"ai", "ai0"},           {"ei", "ei0"},         {"ao", "au0"},
        {"ou", "ou0"},         {"an", "a0n"},              {"en", "\u02590n"},    {"in", "i0n"},
        {"\u00FCn", "y0n"},    {"ia", "ja0"},              {"ie", "je0"},         {"uo", "wo0"},
        {"ua", "wa0"},         {"a", "a0"},                {"e", "\u02640"},      {"i", "i0"},
        {"o", "wo0"},          {"u", "u0"},                {"\u00FC", "y0"},
    };
    return table;
}

// Read whole, before any splitting; the first three are checked before the last five.
constexpr std::array<Reading, 8> wholeSyllables{{
    {"er", "\u025A0"}, {"io", "j\u02540"}, {"\u00EA", "\u025B0"}, {"hng", "h\u014B0"},
    {"hm", "hm0"},     {"ng", "\u014B0"},  {"m", "m0"},           {"n", "n0"},
}};

// Puts the tone's arrow in place of the 0: "a0n" with tone 4 gives "a↘n". Going byte by byte is
// enough, as the byte '0' never occurs inside a multi-byte UTF-8 character.
std::string withTone(std::string_view reading, int tone) {
    static constexpr std::array<std::string_view, 5> arrows{"\u2192", "\u2197", "\u2193", "\u2198", ""};
    // The range check guards the index; tone 5, the neutral one, takes the empty arrow, so the 0
    // just disappears.
    const std::string_view arrow = tone >= 1 && tone <= 4 ? arrows[static_cast<std::size_t>(tone - 1)] : "";
    std::string out;
    for (char c : reading) {
        if (c == '0') out += arrow;
        else out += c;
    }
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
// The size check must come first: without it the subtraction would wrap around for a text shorter
// than the suffix and `substr` would throw.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Replaces from left to right and does not look into what it has just written. `from` must not be
// empty, because the position would then never advance.
std::string replacedAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, from.size()) == from) {
            out += to;
            at += from.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

// Counts code points, not bytes: "jü" is three bytes but two scalars, and the length rule in
// `normalizeSpelling` depends on that difference.
std::size_t scalarCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) at += platform::text::utf8::decode(text, at).length;
    return count;
}

// Encodes one code point as UTF-8, so U+00FC becomes the bytes C3 BC. The caller keeps `c` at or
// below 0x10FFFF.
void appendScalar(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace mandarin
}  // namespace

// Example: "lǜ" decomposes to l, u, diaeresis, grave and comes back as "lü" with tone 4. A
// syllable without a tone mark gets tone 5.
std::pair<std::string, int> ChinesePhonemizer::splitTone(std::string_view syllable) {
    // Tone marks are read off the canonical decomposition, so a vowel written precomposed and
    // one followed by a combining mark give the same tone; lower-casing comes first so that
    // capitals with tone marks are read too.
    const std::u32string decomposed =
        platform::text::canonicalDecomposition(platform::text::lowercased(syllable));
    std::string letters;
    int tone = 5;
    for (std::size_t k = 0; k < decomposed.size(); ++k) {
        const char32_t c = decomposed[k];
        switch (c) {
        case 0x0304: tone = 1; continue;  // macron
        case 0x0301: tone = 2; continue;  // acute
        case 0x030C: tone = 3; continue;  // caron
        case 0x0300: tone = 4; continue;  // grave
        default: break;
        }
        // The diaeresis and the circumflex belong to the letter, not to the tone, so they are
        // joined to it again: the tables are keyed by the single characters "ü" and "ê".
        if (c == 'u' && k + 1 < decomposed.size() && decomposed[k + 1] == 0x0308) {
            letters += "\u00FC";
            ++k;
        } else if (c == 'e' && k + 1 < decomposed.size() && decomposed[k + 1] == 0x0302) {
            letters += "\u00EA";
            ++k;
        } else if (c > 0x10FFFF) {
            mandarin::appendScalar(letters, 0xFFFD);  // a byte that was no UTF-8
        } else {
            mandarin::appendScalar(letters, c);
        }
    }
    return {letters, tone};
}

// Undoes pinyin's spelling shortcuts so that the tables need one form of each final: "yuan"
// becomes "üan", "xu" becomes "xü", "liu" becomes "liou" and "gui" becomes "guei". The ü steps
// must run before the endings are widened: "jun" is "jün" by then and so does not turn into
// "juen".
std::string ChinesePhonemizer::normalizeSpelling(std::string_view syllable) {
    std::string s = mandarin::replacedAll(syllable, "v", "\u00FC");
    s = mandarin::replacedAll(s, "yu", "\u00FC");
    if (s.size() >= 2 && (s[0] == 'j' || s[0] == 'q' || s[0] == 'x') && s[1] == 'u')
        s = s.substr(0, 1) + "\u00FC" + s.substr(2);
    // Only syllables of three letters or more are widened, so that an initial stands before the
    // shortened ending.
    if (mandarin::scalarCount(s) > 2) {
        if (mandarin::endsWith(s, "iu")) s = s.substr(0, s.size() - 2) + "iou";
        else if (mandarin::endsWith(s, "ui")) s = s.substr(0, s.size() - 2) + "uei";
        else if (mandarin::endsWith(s, "un")) s = s.substr(0, s.size() - 2) + "uen";
    }
    return s;
}

std::string ChinesePhonemizer::phonemizeSyllable(std::string_view syllable) {
    const auto [letters, tone] = splitTone(syllable);
    std::string s = normalizeSpelling(letters);
    // Has to come before the initial is cut off: "n" and "m" would otherwise count as bare
    // initials and lose their tone, and "ng" would be split into "n" and an unknown final "g".
    for (const auto& [whole, reading] : mandarin::wholeSyllables)
        if (s == whole) return mandarin::withTone(reading, tone);
    // y and w only spell a syllable that starts with i or u, so they are rewritten to the bare
    // final: "yan" to "ian", "ying" to "ing", "wei" to "uei", "wu" to "u". Syllables in "yu"
    // already start with ü here.
    if (mandarin::startsWith(s, "y")) {
        const std::string rest = s.substr(1);
        s = rest.empty() ? "i" : mandarin::startsWith(rest, "i") ? rest : "i" + rest;
    } else if (mandarin::startsWith(s, "w")) {
        const std::string rest = s.substr(1);
        s = rest.empty() || rest == "u" ? "u" : "u" + rest;
    }
    std::string_view initial;
    std::string_view initialReading;
    // The first match wins, which is why "zh", "ch" and "sh" stand before "z", "c" and "s" in the
    // table. With no match the initial stays empty and the whole syllable is the final. Example:
    // "zhōng" gives "ʈʂ" for "zh" and "ʊ→ŋ" for "ong".
    for (const auto& [spelling, reading] : mandarin::initials) {
        if (mandarin::startsWith(s, spelling)) {
            initial = spelling;
            initialReading = reading;
            break;
        }
    }
    const std::string final = s.substr(initial.size());
    std::string out(initialReading);
    if (final.empty()) return out;
    // After these seven initials a written i is a different vowel, so "shì" gives "ʂɨ↘", while
    // "jì" goes on to the table and keeps its plain i.
    if (final == "i") {
        for (std::string_view buzzing : {"zh", "ch", "sh", "r", "z", "c", "s"})
            if (initial == buzzing) return out + mandarin::withTone("\u02680", tone);
    }
    const auto& finals = mandarin::finals();
    if (const auto found = finals.find(final); found != finals.end()) return out + mandarin::withTone(found->second, tone);
    // A final that the table lacks is kept as its letters, and its tone is dropped.
    return out + final;
}

std::string ChinesePhonemizer::phonemizePinyin(std::string_view pinyin) {
    std::string out;
    std::size_t start = 0;
    // Runs one step past the last byte so that the end of the text closes the last syllable too;
    // `cut` tests for the end before it reads a byte. "nǐ hǎo" gives "ni↓xau↓".
    for (std::size_t at = 0; at <= pinyin.size(); ++at) {
        const bool cut = at == pinyin.size() || pinyin[at] == ' ' || pinyin[at] == '\t' || pinyin[at] == '-';
        if (!cut) continue;
        // Separators in a row, or at either end, leave an empty stretch, which is skipped.
        if (at > start) out += phonemizeSyllable(pinyin.substr(start, at - start));
        start = at + 1;
    }
    return out;
}

std::string ChinesePhonemizer::phonemize(std::string_view text) {
    std::string out;
    bool afterReading = false;  // the last thing written was a syllable or a Latin letter
    for (const kokoro::Character& c : kokoro::characters(text)) {
        // Must be asked before the general punctuation test, which would drop these marks too.
        // Either way the flag is cleared, so a Chinese character after a mark gets no blank before
        // it.
        if (auto mark = punctuation(c.text)) {
            out += *mark;
            afterReading = false;
        } else if (platform::text::isPunctuationOrSymbol(c.first)) {
            afterReading = false;
        } else if (kokoro::isWhitespace(c)) {
            // Any white space, a line break included, is a blank.
            if (afterReading) out += ' ';
            afterReading = false;
        } else if (kokoro::isAsciiLetter(c)) {
            if (!afterReading) out += ' ';
            out += platform::text::lowercased(c.text);
            afterReading = true;
        } else {
            // Each character is transliterated by itself, so its neighbours have no influence on
            // the reading it gets.
            const std::optional<std::string> pinyin = platform::text::transliterate(c.text, "Han-Latin");
            // A character that comes back unchanged, such as a digit, has no pinyin and is left
            // out; the flag stays as the character before it set it.
            if (!pinyin || *pinyin == c.text) continue;
            if (afterReading) out += ' ';
            out += phonemizePinyin(*pinyin);
            afterReading = true;
        }
    }
    return out;
}

}  // namespace tavlen
