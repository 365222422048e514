/*
 * Cuts a text into typed segments by walking its grapheme clusters. The general and the Chinese
 * segmenter share one loop that tries digits first, then blanks, and then asks a callback, which
 * is the only part that differs between them. A cluster that nobody claims becomes a punctuation
 * segment of its own, so each cluster lands in exactly one segment. Spelling out numbers uses the
 * same rule for where a number ends, so both uses cut numbers alike.
 */
#include "TavlenKokoro/KokoroTextSegment.h"

#include <unicode/uchar.h>

#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include "TavlenKokoro/KokoroCharacters.h"
#include "platform/text/Utf8.h"

namespace tavlen {

using kokoro::Character;

namespace {

// Closed-range test as strings compare (scalar by scalar): a cluster that starts below the last
// digit is inside, one that starts with it only when it is that digit alone.
bool inDigitRange(std::string_view character, char32_t zero, std::string_view nine) {
    if (character.empty()) return false;
    const char32_t first = platform::text::utf8::decode(character, 0).scalar;
    return (first >= zero && first < zero + 9) || character == nine;
}

bool digit(const Character& c) { return KokoroTextSegment::isDigit(c.text); }

// Index just past the number run that starts at the digit `start`.
std::size_t numberRunEnd(const std::vector<Character>& chars, std::size_t start) {
    // The caller has already checked the first digit. A separator joins only between two digits,
    // so one that follows the last digit of a sentence stays outside the number. A percent sign
    // joins only directly after a digit, and a digit right after it still continues the run, so
    // "5%5" is one number.
    std::size_t at = start + 1;
    while (at < chars.size()) {
        const Character& c = chars[at];
        const bool afterDigit = digit(chars[at - 1]);
        if (digit(c) || (kokoro::isNumberSeparator(c) && afterDigit && at + 1 < chars.size() &&
                         digit(chars[at + 1])) ||
            (kokoro::isPercentSign(c) && afterDigit)) {
            ++at;
            continue;
        }
        break;
    }
    return at;
}

std::size_t runEnd(const std::vector<Character>& chars, std::size_t start,
                   const std::function<bool(const Character&)>& belongs) {
    // The first character is taken unchecked, which lets a run open under a stricter test than the
    // one that continues it, as Latin runs in Chinese text do.
    std::size_t at = start + 1;
    while (at < chars.size() && belongs(chars[at])) ++at;
    return at;
}

KokoroTextSegment makeSegment(std::string_view text, const std::vector<Character>& chars,
                              std::size_t from, std::size_t to, KokoroTextSegment::Kind kind) {
    // The byte offsets come from pointer differences, so the characters must be views into this
    // very text. `to` is exclusive and must be greater than `from`. The segment owns a copy of its
    // bytes, while its range takes the UTF-16 offsets of the first and last character.
    const auto byteStart = static_cast<std::size_t>(chars[from].text.data() - text.data());
    const auto byteEnd = static_cast<std::size_t>(chars[to - 1].text.data() - text.data()) +
                         chars[to - 1].text.size();
    return {kind, std::string(text.substr(byteStart, byteEnd - byteStart)),
            {chars[from].utf16Start, chars[to - 1].utf16End}};
}

bool ideograph(const Character& c) { return KokoroTextSegment::containsIdeograph(c.text); }

bool asciiLetterOrApostrophe(const Character& c) {
    return kokoro::isAsciiLetter(c) || c.text == "'";
}

bool letterOrApostrophe(const Character& c) {
    return kokoro::isLetter(c) || kokoro::isApostrophe(c);
}

}  // namespace

const std::map<std::string, std::string>& KokoroTextSegment::numberLocales() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::map<std::string, std::string> locales{
        {"zh", "zh_CN"}, {"en", "en_US"}, {"ja", "ja_JP"}, {"fr", "fr_FR"},
        {"es", "es_ES"}, {"pt", "pt_BR"}, {"it", "it_IT"}, {"hi", "hi_IN"}};
    return locales;
}

bool KokoroTextSegment::isDigit(std::string_view character) {
    // Accepts ASCII and fullwidth digits only; digits of other scripts go on to the later tests.
    return inDigitRange(character, U'0', "9") || inDigitRange(character, U'\uFF10', "\uFF19");
}

bool KokoroTextSegment::containsIdeograph(std::string_view character) {
    // Looks at every scalar of the cluster, not just the first, so a mark before or after the
    // ideograph does not hide it.
    for (std::size_t at = 0; at < character.size();) {
        const auto decoded = platform::text::utf8::decode(character, at);
        if (u_hasBinaryProperty(static_cast<UChar32>(decoded.scalar), UCHAR_IDEOGRAPHIC)) return true;
        at += decoded.length;
    }
    return false;
}

namespace {

// Cuts `text` into numbers, blank runs and what `rest` makes of everything else: the end of its
// run and its kind, or nothing for a single punctuation character.
template <class Rest>
std::vector<KokoroTextSegment> segmentsWith(std::string_view text, Rest rest) {
    const std::vector<Character> chars = kokoro::characters(text);
    std::vector<KokoroTextSegment> out;
    for (std::size_t at = 0; at < chars.size();) {
        const Character& c = chars[at];
        std::size_t end = at + 1;
        KokoroTextSegment::Kind kind = KokoroTextSegment::Kind::punctuation;
        // Digits are tested before the callback, so a callback never has to deal with a run that
        // starts with one.
        if (digit(c)) {
            end = numberRunEnd(chars, at);
            kind = KokoroTextSegment::Kind::number;
        } else if (kokoro::isWhitespace(c)) {
            end = runEnd(chars, at, kokoro::isWhitespace);
            kind = KokoroTextSegment::Kind::space;
        } else if (const auto run = rest(chars, at)) {
            // When the callback gives nothing, the defaults above stand: one character, kind
            // punctuation.
            std::tie(end, kind) = *run;
        }
        out.push_back(makeSegment(text, chars, at, end, kind));
        at = end;
    }
    return out;
}

}  // namespace

std::vector<KokoroTextSegment> KokoroTextSegment::segments(std::string_view text) {
    return segmentsWith(text, [](const std::vector<Character>& chars,
                                 std::size_t at) -> std::optional<std::pair<std::size_t, Kind>> {
        // An apostrophe may open a word here as well as continue it, so a leading one stays with
        // its letters.
        if (!letterOrApostrophe(chars[at])) return std::nullopt;
        return std::pair{runEnd(chars, at, letterOrApostrophe), Kind::word};
    });
}

std::vector<KokoroTextSegment> KokoroTextSegment::chineseSegments(std::string_view text) {
    return segmentsWith(text, [](const std::vector<Character>& chars,
                                 std::size_t at) -> std::optional<std::pair<std::size_t, Kind>> {
        // Consecutive ideographs form one word segment, with no attempt at finding word boundaries
        // inside it. A Latin run must open with an ASCII letter, so a leading apostrophe is cut
        // off as punctuation, while one inside "don't" stays. Anything else, such as kana, is cut
        // off one character at a time.
        if (ideograph(chars[at])) return std::pair{runEnd(chars, at, ideograph), Kind::word};
        if (kokoro::isAsciiLetter(chars[at])) return std::pair{runEnd(chars, at, asciiLetterOrApostrophe), Kind::latin};
        return std::nullopt;
    });
}

std::string KokoroTextSegment::spellingNumbers(std::string_view text, std::string_view language) {
    const std::vector<Character> chars = kokoro::characters(text);
    std::string out;
    for (std::size_t at = 0; at < chars.size();) {
        if (digit(chars[at])) {
            const std::size_t end = numberRunEnd(chars, at);
            // Only the text of the temporary segment is used. The words take the place of the
            // digits with no blanks added around them, and offsets into the result no longer match
            // the original text.
            out += spokenNumber(makeSegment(text, chars, at, end, Kind::number).text, language);
            at = end;
        } else {
            out += chars[at].text;
            ++at;
        }
    }
    return out;
}

}  // namespace tavlen
