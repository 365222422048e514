/*
 * Turns Japanese text into a romanised phoneme string, built as a list of stretches that are
 * either words with their UTF-16 range or the blanks and marks between them. Each analysed word's
 * Latin reading is transliterated to katakana, and the katakana is looked up in two tables,
 * two-character syllables before single kana. Text between words is scanned for punctuation, which
 * is rewritten as ASCII marks and decides whether a space is still owed. The tables are built once
 * and then only read, so calls share no changing state.
 */
#include "TavlenKokoro/JapanesePhonemizer.h"

#include <map>

#include "TavlenKokoro/KokoroCharacters.h"
#include "platform/text/CanonicalEquivalence.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Graphemes.h"
#include "platform/text/JapaneseWords.h"
#include "platform/text/Spaces.h"
#include "platform/text/Transliterate.h"
#include "platform/text/Utf16.h"

namespace tavlen {

namespace {
namespace kana {

// Keys are canonical decompositions, so that kana written with a combining voicing mark read
// as their precomposed forms do.
using Table = std::map<std::u32string, std::string_view>;

// Table keys and looked-up text must both go through here. ヴ, for example, becomes ウ plus the
// combining voicing mark, so a key left precomposed would never be found.
std::u32string key(std::string_view text) { return platform::text::canonicalDecomposition(text); }

// Syllables written with two kana, keyed by both decompositions joined. The values are views of
// string literals, which outlive the local rows; a reading assembled at run time would dangle
// here.
const Table& pairs() {
    static const Table table = [] {
        struct Row {
            std::string_view first;
            std::initializer_list<std::pair<std::string_view, std::string_view>> seconds;
        };
        const std::initializer_list<Row> rows{
            {"イ", {{"ェ", "je"}}},
            {"ウ", {{"ィ", "wi"}, {"ゥ", "wu"}, {"ェ", "we"}, {"ォ", "wo"}}},
            {"キ", {{"ィ", "kyi"}, {"ェ", "kye"}, {"ャ", "kya"}, {"ュ", "kyu"}, {"ョ", "kyo"}}},
            {"ギ", {{"ィ", "gyi"}, {"ェ", "gye"}, {"ャ", "gya"}, {"ュ", "gyu"}, {"ョ", "gyo"}}},
            {"ク", {{"ァ", "kwa"}, {"ィ", "kwi"}, {"ゥ", "kwu"}, {"ェ", "kwe"}, {"ォ", "kwo"}, {"ヮ", "kwa"}}},
            {"グ", {{"ァ", "gwa"}, {"ィ", "gwi"}, {"ゥ", "gwu"}, {"ェ", "gwe"}, {"ォ", "gwo"}, {"ヮ", "gwa"}}},
            {"シ", {{"ェ", "she"}, {"ャ", "sha"}, {"ュ", "shu"}, {"ョ", "sho"}}},
            {"ジ", {{"ェ", "je"}, {"ャ", "ja"}, {"ュ", "ju"}, {"ョ", "jo"}}},
            {"ス", {{"ィ", "si"}}},
            {"ズ", {{"ィ", "zi"}}},
            {"チ", {{"ェ", "che"}, {"ャ", "cha"}, {"ュ", "chu"}, {"ョ", "cho"}}},
            {"ヂ", {{"ェ", "je"}, {"ャ", "ja"}, {"ュ", "ju"}, {"ョ", "jo"}}},
            {"ツ", {{"ァ", "tsa"}, {"ィ", "tsi"}, {"ェ", "tse"}, {"ォ", "tso"}}},
            {"テ", {{"ィ", "ti"}, {"ェ", "tye"}, {"ャ", "tya"}, {"ュ", "tyu"}, {"ョ", "tyo"}}},
            {"デ", {{"ィ", "di"}, {"ェ", "dye"}, {"ャ", "dya"}, {"ュ", "dyu"}, {"ョ", "dyo"}}},
            {"ト", {{"ゥ", "tu"}}},
            {"ド", {{"ゥ", "du"}}},
            {"ニ", {{"ィ", "nyi"}, {"ェ", "nye"}, {"ャ", "nya"}, {"ュ", "nyu"}, {"ョ", "nyo"}}},
            {"ヒ", {{"ィ", "hyi"}, {"ェ", "hye"}, {"ャ", "hya"}, {"ュ", "hyu"}, {"ョ", "hyo"}}},
            {"ビ", {{"ィ", "byi"}, {"ェ", "bye"}, {"ャ", "bya"}, {"ュ", "byu"}, {"ョ", "byo"}}},
            {"ピ", {{"ィ", "pyi"}, {"ェ", "pye"}, {"ャ", "pya"}, {"ュ", "pyu"}, {"ョ", "pyo"}}},
            {"フ", {{"ァ", "fa"}, {"ィ", "fi"}, {"ェ", "fe"}, {"ォ", "fo"}}},
            {"ミ", {{"ィ", "myi"}, {"ェ", "mye"}, {"ャ", "mya"}, {"ュ", "myu"}, {"ョ", "myo"}}},
            {"リ", {{"ィ", "ryi"}, {"ェ", "rye"}, {"ャ", "rya"}, {"ュ", "ryu"}, {"ョ", "ryo"}}},
            {"ヴ", {{"ァ", "va"}, {"ィ", "vi"}, {"ェ", "ve"}, {"ォ", "vo"}, {"ャ", "bya"}, {"ュ", "byu"}, {"ョ", "byo"}}},
        };
        Table out;
        // A pair listed twice would keep its first reading, because emplace does not overwrite.
        for (const Row& row : rows)
            for (const auto& [second, reading] : row.seconds) out.emplace(key(row.first) + key(second), reading);
        return out;
    }();
    return table;
}

// Readings of one kana on its own, small kana included, used when no pair matches. The small ッ, ン
// and the long mark ー get phoneme symbols of their own and neither look at nor change their
// neighbours.
const Table& singles() {
    static const Table table = [] {
        const std::initializer_list<std::pair<std::string_view, std::string_view>> rows{
            {"ァ", "a"}, {"ア", "a"}, {"ィ", "i"}, {"イ", "i"}, {"ゥ", "u"}, {"ウ", "u"}, {"ェ", "e"},
            {"エ", "e"}, {"ォ", "o"}, {"オ", "o"},
            {"カ", "ka"}, {"ガ", "ga"}, {"キ", "ki"}, {"ギ", "gi"}, {"ク", "ku"}, {"グ", "gu"},
            {"ケ", "ke"}, {"ゲ", "ge"}, {"コ", "ko"}, {"ゴ", "go"},
            {"サ", "sa"}, {"ザ", "za"}, {"シ", "shi"}, {"ジ", "ji"}, {"ス", "su"}, {"ズ", "zu"},
            {"セ", "se"}, {"ゼ", "ze"}, {"ソ", "so"}, {"ゾ", "zo"},
            {"タ", "ta"}, {"ダ", "da"}, {"チ", "chi"}, {"ヂ", "ji"}, {"ツ", "tsu"}, {"ヅ", "zu"},
            {"テ", "te"}, {"デ", "de"}, {"ト", "to"}, {"ド", "do"},
            {"ナ", "na"}, {"ニ", "ni"}, {"ヌ", "nu"}, {"ネ", "ne"}, {"ノ", "no"},
            {"ハ", "ha"}, {"バ", "ba"}, {"パ", "pa"}, {"ヒ", "hi"}, {"ビ", "bi"}, {"ピ", "pi"},
            {"フ", "fu"}, {"ブ", "bu"}, {"プ", "pu"}, {"ヘ", "he"}, {"ベ", "be"}, {"ペ", "pe"},
            {"ホ", "ho"}, {"ボ", "bo"}, {"ポ", "po"},
            {"マ", "ma"}, {"ミ", "mi"}, {"ム", "mu"}, {"メ", "me"}, {"モ", "mo"},
            {"ャ", "ya"}, {"ヤ", "ya"}, {"ュ", "yu"}, {"ユ", "yu"}, {"ョ", "yo"}, {"ヨ", "yo"},
            {"ラ", "ra"}, {"リ", "ri"}, {"ル", "ru"}, {"レ", "re"}, {"ロ", "ro"},
            {"ヮ", "wa"}, {"ワ", "wa"}, {"ヰ", "i"}, {"ヱ", "e"}, {"ヲ", "o"}, {"ヴ", "vu"},
            {"ヵ", "ka"}, {"ヶ", "ke"}, {"ヷ", "va"}, {"ヸ", "vi"}, {"ヹ", "ve"}, {"ヺ", "vo"},
            {"ッ", "\u0294"}, {"ン", "\u0274"}, {"ー", "\u02D0"},
        };
        Table out;
        for (const auto& [kana, reading] : rows) out.emplace(key(kana), reading);
        return out;
    }();
    return table;
}

// The ASCII form of a Japanese or full-width mark, or nothing if it has none here. Opening and
// closing brackets of the quoting kinds all become the same straight quote. The result views a
// literal, so it may outlive the argument.
std::optional<std::string_view> japaneseMark(std::string_view character) {
    static const std::map<std::string_view, std::string_view> marks{
        {"「", "\""}, {"」", "\""}, {"『", "\""}, {"』", "\""}, {"【", "\""}, {"】", "\""},
        {"〈", "\""}, {"〉", "\""}, {"《", "\""}, {"》", "\""}, {"\u00AB", "\""}, {"\u00BB", "\""},
        {"、", ","}, {"。", "."}, {"！", "!"}, {"？", "?"}, {"（", "("}, {"）", ")"},
        {"：", ":"}, {"；", ";"},
    };
    const auto found = marks.find(character);
    if (found == marks.end()) return std::nullopt;
    return found->second;
}

// The ASCII marks that are kept in the phoneme string. Other punctuation gives nothing here, and
// readGap then drops it while still letting it part the words.
std::optional<std::string_view> asciiMark(std::string_view character) {
    for (std::string_view mark : {",", ".", "!", "?", ";", ":", "-"})
        if (character == mark) return mark;
    return std::nullopt;
}

// What the characters between two words say: their marks, and whether a blank or a mark ended
// the run of words (then no space goes before the next one).
struct Gap {
    std::string marks;
    bool breaksWords = false;
};

// Collects the marks of the characters that start in the half-open UTF-16 range from `from` up to
// `to`. Letters in the gap, such as text the analyser gave no word for, add no mark and do not
// part words.
Gap readGap(const std::vector<kokoro::Character>& characters, std::int64_t from, std::int64_t to) {
    Gap gap;
    for (const kokoro::Character& c : characters) {
        if (c.utf16Start < from || c.utf16Start >= to) continue;
        // Asked before the general punctuation test, which would otherwise catch marks such as 。
        // and drop them, since asciiMark knows only the ASCII forms.
        if (auto mark = japaneseMark(c.text)) {
            gap.marks += *mark;
            gap.breaksWords = true;
        } else if (platform::text::isPunctuationOrSymbol(c.first)) {
            if (auto ascii = asciiMark(c.text)) gap.marks += *ascii;
            gap.breaksWords = true;
        } else if (kokoro::isWhitespace(c)) {
            // Any white space parts words, a line break included.
            gap.breaksWords = true;
        }
    }
    return gap;
}

// Keeps neighbouring stretches without a word merged into one, so a new entry starts only at the
// beginning or after a word. Empty text adds no entry.
void appendBetween(std::vector<JapanesePhonemizer::Reading>& out, std::string_view phonemes) {
    if (phonemes.empty()) return;
    if (!out.empty() && !out.back().word) out.back().phonemes += phonemes;
    else out.push_back({std::string(phonemes), std::nullopt});
}

}  // namespace kana
}  // namespace

// Reads left to right, taking the longest match of at most two characters. キャット gives "kya" for
// キャ, then the symbol for ッ, then "to" for ト. Works on graphemes so that a kana and its combining
// voicing mark count as one character.
std::string JapanesePhonemizer::kanaPhonemes(std::string_view katakana) {
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(katakana);
    std::vector<std::u32string> keys;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
        keys.push_back(kana::key(katakana.substr(bounds[k], bounds[k + 1] - bounds[k])));
    const kana::Table& pairs = kana::pairs();
    const kana::Table& singles = kana::singles();
    std::string out;
    for (std::size_t k = 0; k < keys.size();) {
        // The pair must be tried first: read singly, キ and ャ would come out as "kiya" instead of
        // "kya". A match uses up both characters.
        if (k + 1 < keys.size()) {
            if (const auto found = pairs.find(keys[k] + keys[k + 1]); found != pairs.end()) {
                out += found->second;
                k += 2;
                continue;
            }
        }
        // A character in neither table, hiragana included, is skipped without a sound, and the
        // index still moves on so the loop ends.
        if (const auto found = singles.find(keys[k]); found != singles.end()) out += found->second;
        ++k;
    }
    return out;
}

// Walks the analysed words in order, with `position` marking the end of the text already handled,
// in the same UTF-16 units as the word ranges and the characters. Empty text gives no stretches.
std::vector<JapanesePhonemizer::Reading> JapanesePhonemizer::readings(std::string_view text) {
    std::vector<Reading> out;
    const std::int64_t length = platform::text::utf16Length(text);
    if (length < 1) return out;
    const std::vector<kokoro::Character> characters = kokoro::characters(text);
    std::int64_t position = 0;
    // Set after a word with a reading. The space is written only when the next such word arrives,
    // so none trails the last word, and a gap that parts the words cancels it.
    bool spaceDue = false;
    for (const platform::text::JapaneseWord& word : platform::text::japaneseWords(text)) {
        if (position < word.start) {
            const kana::Gap gap = kana::readGap(characters, position, word.start);
            kana::appendBetween(out, gap.marks);
            if (gap.breaksWords) spaceDue = false;
        }
        // A word without a Latin reading adds no stretch and leaves an owed space standing, but
        // its range still counts as handled.
        if (word.latin) {
            if (spaceDue) kana::appendBetween(out, " ");
            // A failed transliteration gives an empty string, so the word keeps its entry and
            // range with no phonemes.
            const std::string katakana = platform::text::transliterate(*word.latin, "Latin-Katakana").value_or("");
            out.push_back({kanaPhonemes(katakana), KokoroRange{word.start, word.end}});
            spaceDue = true;
        }
        // The maximum keeps the position from moving back if word ranges overlap, which would read
        // the same marks twice.
        position = std::max(position, word.end);
    }
    // Marks after the last word, such as a closing 。, have no following word to trigger their
    // reading.
    if (position < length) kana::appendBetween(out, kana::readGap(characters, position, length).marks);
    return out;
}

// Goes through the virtual `readings`, so a subclass that overrides it changes this string as well
// and the two stay in step.
std::string JapanesePhonemizer::phonemize(std::string_view text) {
    std::string out;
    for (const Reading& reading : readings(text)) out += reading.phonemes;
    return out;
}

}  // namespace tavlen
