/*
 * Gives eSpeak phoneme names for runs of phoneme symbols, looked up in one hash table per voice. A
 * table is built from layers of rows, the shared ones first and a language's own after them, and a
 * later row replaces an earlier one with the same symbols. forVoice builds all the tables on its
 * first call and hands out pointers to them; from then on they are only read. A caller walks a
 * symbol list with match, moving on by the number of symbols each match covers, while entry and
 * entries query the table directly.
 */
#include "TavlenKokoro/EspeakMnemonics.h"

#include <map>
#include <memory>

namespace tavlen {

namespace {

// A combining tilde. It is a macro because only a literal can be pasted onto the literal beside
// it. "ɔ" NASAL is thus one symbol, a vowel carrying its tilde, and not a run of two, which would
// need a "+" between them.
#define NASAL "\u0303"

using Rows = std::vector<EspeakMnemonics::Row>;

// What every language shares: the word gap, pauses for punctuation, stress and length, and the
// consonants of eSpeak's base phoneme table. Marks eSpeak has no phoneme for say nothing.
const Rows common{
    {" ", " "},
    {",", "_:"}, {";", "_:"}, {":", "_:"}, {"-", "_"},
    {".", "_:|_:"}, {"!", "_:|_:"}, {"?", "_:|_:"},
    {"'", ""}, {"\"", ""}, {"(", ""}, {")", ""},
    {"ˈ", "'"}, {"ˌ", ","}, {"ː", ":"}, {"ʰ", ""}, {"ʱ", ""}, {"ʲ", ""}, {"ʷ", ""},
    {"→", ""}, {"↗", ""}, {"↓", ""}, {"↘", ""},
    {NASAL, ""}, {"ː" NASAL, ":"},
    // letters: the IPA symbols they also are, or (c, q) the nearest sound
    {"a", "a"}, {"b", "b"}, {"c", "k"}, {"d", "d"}, {"e", "e"}, {"f", "f"}, {"g", "g"}, {"h", "h"},
    {"i", "i"}, {"j", "j"}, {"k", "k"}, {"l", "l"}, {"m", "m"}, {"n", "n"}, {"o", "o"}, {"p", "p"},
    {"q", "k"}, {"r", "r"}, {"s", "s"}, {"t", "t"}, {"u", "u"}, {"v", "v"}, {"w", "w"}, {"x", "x"},
    {"y", "i"}, {"z", "z"},
    // the dictionaries' diphthong letters
    {"A", "e|i"}, {"I", "a|i"}, {"O", "o|u"}, {"Q", "o|u"}, {"W", "a|u"}, {"Y", "o|i"}, {"ᵊ", "@"}, {"ᵻ", "i"},
    // vowels, for the tables with only the five plain ones and schwa
    {"æ", "a"}, {"ɑ", "a"}, {"ɐ", "a"}, {"ɒ", "o"}, {"ɔ", "o"}, {"ə", "@"}, {"ɚ", "@|r"}, {"ɜ", "@"},
    {"ɝ", "@|r"}, {"ɛ", "e"}, {"ɪ", "i"}, {"ɨ", "i"}, {"ʊ", "u"}, {"ʌ", "a"}, {"ɤ", "@"}, {"ɯ", "u"},
    {"ø", "e"}, {"œ", "e"}, {"ɵ", "o"},
    {"ɑ" NASAL, "a|n"}, {"ɛ" NASAL, "e|n"}, {"ɔ" NASAL, "o|n"}, {"œ" NASAL, "e|n"}, {"ɐ" NASAL, "a|n"},
    {"ə" NASAL, "@|n"}, {"ɪ" NASAL, "i|n"}, {"ʊ" NASAL, "u|n"}, {"ʌ" NASAL, "a|n"}, {"ã", "a|n"},
    {"ẽ", "e|n"}, {"ĩ", "i|n"}, {"õ", "o|n"}, {"ũ", "u|n"}, {"w" NASAL, "w"}, {"j" NASAL, "j"},
    // consonants
    {"β", "B"}, {"ç", "C"}, {"ð", "D"}, {"ɡ", "g"}, {"ɣ", "Q"}, {"ɦ", "h"}, {"ɟ", "J"}, {"ɬ", "l#"},
    {"ɭ", "l."}, {"ɫ", "L"}, {"ɱ", "m"}, {"ɲ", "n^"}, {"ɳ", "n."}, {"ŋ", "N"}, {"ɴ", "N"}, {"ɸ", "f"},
    {"ɹ", "r"}, {"ɻ", "r"}, {"ɾ", "*"}, {"ɽ", "*"}, {"ʁ", "Q\""}, {"ʀ", "r\""}, {"ʂ", "s."}, {"ʃ", "S"},
    {"ʈ", "t"}, {"ɖ", "d"}, {"ʋ", "v#"}, {"ʍ", "w"}, {"ʎ", "l^"}, {"ʒ", "Z"}, {"ʐ", "z."}, {"ʔ", "?"},
    {"ʝ", "J^"}, {"θ", "T"}, {"χ", "X"}, {"ɕ", "S;"}, {"ʑ", "Z;"}, {"ɥ", "j"}, {"ʤ", "dZ"}, {"ʧ", "tS"},
    {"ʦ", "t|s"}, {"ʣ", "d|z"}, {"ʨ", "tS;"}, {"ʥ", "dZ;"},
    {"n\u0329", "n-"}, {"l\u0329", "l-"}, {"m\u0329", "m-"},
    {"t+ʃ", "tS"}, {"d+ʒ", "dZ"},
};

// English, America (the en-us table over en's).
const Rows english{
    {"æ", "a"}, {"ɑ", "A:"}, {"ɐ", "a#"}, {"ɒ", "0"}, {"ɔ", "O"}, {"ɚ", "3"}, {"ɜ", "3:"}, {"ɝ", "3:"},
    {"ɛ", "E"}, {"ɪ", "I"}, {"ɨ", "I#"}, {"ᵻ", "I#"}, {"ʊ", "U"}, {"ʌ", "V"}, {"ɤ", "V"}, {"ɯ", "u:"},
    {"ø", "3:"}, {"œ", "3:"}, {"ɵ", "oU"},
    {"ɑ" NASAL, "A~"}, {"ɔ" NASAL, "O~"}, {"ɛ" NASAL, "E|n"}, {"œ" NASAL, "V|n"},
    {"A", "eI"}, {"I", "aI"}, {"O", "oU"}, {"Q", "oU"}, {"W", "aU"}, {"Y", "OI"},
    {"e+ɪ", "eI"}, {"a+ɪ", "aI"}, {"ɔ+ɪ", "OI"}, {"a+ʊ", "aU"}, {"o+ʊ", "oU"}, {"ə+ʊ", "oU"},
    {"ɪ+ə", "i@"}, {"e+ə", "e@"}, {"ʊ+ə", "U@"}, {"ɑ+ː", "A:"}, {"i+ː", "i:"}, {"u+ː", "u:"},
    {"ɔ+ː", "O:"}, {"ɜ+ː", "3:"}, {"ɹ", "r"}, {"ʁ", "r"}, {"ʍ", "w#"},
    // a word no reader knew arrives spelled: English letters without an IPA sound of their own
    {"y", "j"},
};

// English, Britain: the en table, whose "3" is a plain schwa.
const Rows british{
    {"ɚ", "3:"}, {"ɝ", "3:"}, {"ᵻ", "I"}, {"ɨ", "I"},
};

// A symbol missing here keeps its shared name, as "θ" keeps "T". The tap "ɾ" and the trill "r"
// have to stay apart, so they become "r" and "R". The run "r+ː" takes the length mark with it;
// matched one by one, the two symbols would give "R" and then a separate ":".
const Rows spanish{
    {"ɔ", "O"}, {"ə", "e"}, {"ɚ", "e|r"}, {"ɜ", "e"}, {"ɝ", "e|r"}, {"ɛ", "E"}, {"ʊ", "U"}, {"ø", "Y"},
    {"œ", "Y"}, {"ɾ", "r"}, {"r", "R"}, {"r+ː", "R"}, {"ɹ", "r"}, {"ʁ", "x"}, {"ʎ", "l^"}, {"ɦ", "x"},
};

// A nasal vowel gets a single name in place of the shared vowel plus "n": "ɔ" with its tilde gives
// "O~", not "o|n". The "y" row is needed because the shared rows turn that letter into "i". "ʁ"
// and "ɾ" join "r" and "ɹ" under one name, while the shared rows keep them apart.
const Rows french{
    {"ɐ", "a#"}, {"ɒ", "O"}, {"ɔ", "O"}, {"ɛ", "E"}, {"ʊ", "u"}, {"ʌ", "@"}, {"œ", "W"}, {"ø", "Y"},
    {"ɜ", "W"}, {"ɪ", "i"}, {"ɨ", "i"}, {"ɯ", "u"}, {"ɤ", "@"},
    {"ɑ" NASAL, "A~"}, {"ɛ" NASAL, "E~"}, {"œ" NASAL, "W~"}, {"ɔ" NASAL, "O~"}, {"ɐ" NASAL, "A~"},
    {"ã", "A~"}, {"õ", "O~"}, {"ẽ", "E~"}, {"ĩ", "E~"}, {"ũ", "W~"}, {"ə" NASAL, "W~"}, {"ɪ" NASAL, "E~"},
    {"ʊ" NASAL, "O~"}, {"ʌ" NASAL, "W~"},
    {"y", "y"}, {"ɥ", "y"}, {"ʁ", "r"}, {"ɹ", "r"}, {"r", "r"}, {"ɾ", "r"}, {"u+ː", "u:"},
};

// Aspiration has to be matched as a run. The shared rows give "ʰ" and "ʱ" no name, so "k" followed
// by "ʰ" would come out as a plain "k" without the "k+ʰ" row, which gives "k#". The three-part
// rows do the same for affricates spelled with two symbols: "t", "ʃ", "ʰ" becomes "c#", where the
// two-part row alone would stop at "c". Retroflex "ʈ" and "ɖ", merged with "t" and "d" in the
// shared rows, get names of their own.
const Rows hindi{
    {"ə", "@"}, {"æ", "&:"}, {"ɑ", "a:"}, {"ɐ", "@"}, {"ɒ", "O"}, {"ɔ", "O"}, {"ɛ", "E"}, {"ɪ", "I"},
    {"ʊ", "U"}, {"ʌ", "V"}, {"ɨ", "I"}, {"ɤ", "@"}, {"œ", "E"}, {"y", "j"},
    {"a+ː", "a:"}, {"i+ː", "i:"}, {"u+ː", "u:"}, {"e+ː", "e:"}, {"o+ː", "o:"}, {"ɛ+ː", "E:"},
    {"ɔ+ː", "O:"}, {"ɑ+ː", "a:"},
    {"ĩ", "i~"}, {"ɪ" NASAL, "I~"}, {"ẽ", "e~"}, {"ɛ" NASAL, "E~"}, {"ã", "a~"}, {"ʌ" NASAL, "V~"},
    {"ɔ" NASAL, "O~"}, {"õ", "o~"}, {"ʊ" NASAL, "U~"}, {"ũ", "u~"}, {"ə" NASAL, "V~"}, {"ɑ" NASAL, "a~"},
    {"ɐ" NASAL, "V~"}, {"œ" NASAL, "E~"},
    {"ɦ", "H"}, {"ʋ", "v"}, {"ɾ", "r"}, {"ʈ", "t."}, {"ɖ", "d."}, {"ʧ", "c"}, {"ʤ", "J"},
    {"t+ʃ", "c"}, {"d+ʒ", "J"},
    {"k+ʰ", "k#"}, {"ɡ+ʱ", "g#"}, {"ɡ+ʰ", "g#"}, {"p+ʰ", "p#"}, {"b+ʱ", "b#"}, {"b+ʰ", "b#"},
    {"t+ʰ", "t#"}, {"d+ʱ", "d#"}, {"d+ʰ", "d#"}, {"ʈ+ʰ", "t.#"}, {"ɖ+ʱ", "d.#"}, {"ɖ+ʰ", "d.#"},
    {"t+ʃ+ʰ", "c#"}, {"ʧ+ʰ", "c#"}, {"d+ʒ+ʱ", "J#"}, {"ʤ+ʱ", "J#"},
};

// The affricates are one phoneme here, so "ʦ" gives "ts" without the "|" of the shared "t|s", and
// the run "t+s" gives the same name when the sound arrives as two symbols.
const Rows italian{
    {"ɛ", "E"}, {"ɔ", "O"}, {"ə", "@"}, {"ɪ", "I"}, {"ʊ", "U"}, {"æ", "E"}, {"ɒ", "O"}, {"ø", "Y"},
    {"œ", "Y"}, {"y", "i"}, {"ɚ", "e|r"}, {"ɜ", "e"}, {"ɝ", "e|r"}, {"ɾ", "r"}, {"ɹ", "r"}, {"ʁ", "r"},
    {"ʎ", "l^"}, {"ʦ", "ts"}, {"ʣ", "dz"}, {"t+s", "ts"}, {"d+z", "dz"},
};

// Portuguese of Brazil (eSpeak's pt table).
const Rows portuguese{
    {"ɐ", "&"}, {"ə", "&"}, {"ɛ", "E"}, {"ɔ", "O"}, {"ɪ", "I"}, {"ʊ", "U"}, {"æ", "&"}, {"ɑ", "A"},
    {"ʌ", "&"}, {"ɒ", "O"}, {"ɚ", "e|r"}, {"ɜ", "E"}, {"ɝ", "e|r"}, {"ø", "e"}, {"œ", "E"}, {"y", "i"},
    {"ɐ" NASAL, "&~"}, {"ã", "&~"}, {"ẽ", "e~"}, {"ĩ", "i~"}, {"õ", "o~"}, {"ũ", "u~"}, {"ə" NASAL, "&~"},
    {"ɛ" NASAL, "e~"}, {"ɔ" NASAL, "o~"}, {"ɑ" NASAL, "&~"}, {"ʌ" NASAL, "&~"}, {"ɪ" NASAL, "i~"},
    {"ʊ" NASAL, "u~"}, {"œ" NASAL, "e~"},
    {"ɐ" NASAL "+w" NASAL, "&U~"}, {"ã+w" NASAL, "&U~"}, {"a+w" NASAL, "&U~"}, {"õ+j" NASAL, "oI~"},
    {"o+j" NASAL, "oI~"},
    {"ɾ", "*"}, {"ʁ", "x"}, {"ɹ", "r"},
};

// Japanese: five vowels; the romanised readings' spellings of one sound are read as one.
const Rows japanese{
    {"ɛ", "e"}, {"ɔ", "o"}, {"ə", "a"}, {"ɐ", "a"}, {"ɑ", "a"}, {"æ", "a"}, {"ʌ", "a"}, {"ɪ", "i"},
    {"ʊ", "u"}, {"ɯ", "u"}, {"ɨ", "u"}, {"y", "j"}, {"ø", "e"}, {"œ", "e"}, {"ɚ", "a"}, {"ɜ", "a"},
    {"ɝ", "a"}, {"ɤ", "o"}, {"ɵ", "o"}, {"ᵊ", "u"},
    {"ɴ", "N\\"}, {"ŋ", "N"}, {"ɕ", "s\\"}, {"ɸ", "p\\"}, {"ʑ", "d_z\\"}, {"ʦ", "t_s"}, {"ʨ", "t_s\\"},
    {"ʥ", "d_z\\"}, {"ʧ", "t_s\\"}, {"ʤ", "d_z\\"}, {"ʃ", "s\\"}, {"ʒ", "d_z\\"}, {"ɾ", "r"},
    {"ɹ", "r"}, {"l", "r"}, {"θ", "s"}, {"ð", "z"}, {"ʁ", "r"},
    {"s+h", "s\\"}, {"c+h", "t_s\\"}, {"t+s", "t_s"}, {"j", "d_z\\"}, {"f", "p\\"}, {"t+ʃ", "t_s\\"},
    {"d+ʒ", "d_z\\"},
};

// Mandarin: aspirated and retroflex initials are one phoneme each, and the tone arrows are the
// tone phonemes after the syllable's vowel.
const Rows mandarin{
    {"→", "55"}, {"↗", "35"}, {"↓", "214"}, {"↘", "51"},
    {"ɤ", "@"}, {"ə", "@"}, {"ɚ", "@r"}, {"ɛ", "E"}, {"ɨ", "i."}, {"y", "y"}, {"ʊ", "u"}, {"ɔ", "o"},
    {"ɑ", "A"}, {"æ", "a"}, {"ɐ", "a"}, {"ʌ", "@"}, {"ɒ", "o"}, {"ø", "y"}, {"œ", "E"}, {"ɜ", "@"},
    {"ɝ", "@r"},
    {"ɕ", "S;"}, {"ʂ", "s."}, {"ɻ", "z."}, {"ʐ", "z."}, {"ɥ", "y"}, {"x", "x"}, {"ʨ", "tS;"},
    {"ʦ", "ts"}, {"ʧ", "tS;"}, {"ʤ", "tS;"},
    {"p+ʰ", "ph"}, {"t+ʰ", "th"}, {"k+ʰ", "kh"}, {"t+ɕ+ʰ", "tS;h"}, {"t+ɕ", "tS;"}, {"ʈ+ʂ+ʰ", "ts.h"},
    {"ʈ+ʂ", "ts."}, {"t+s+ʰ", "tsh"}, {"t+s", "ts"}, {"ʨ+ʰ", "tS;h"}, {"ʦ+ʰ", "tsh"},
};

// Builds the lookup key in the form the rows are written in: from "t", "ʃ", "ʰ" with from 0 and
// count 2 it makes "t+ʃ", and a single symbol is its own key. The caller must keep from + count
// within the list, as nothing is checked here. A count of 0 gives an empty key.
std::string keyOf(const std::vector<std::string>& symbols, std::size_t from, std::size_t count) {
    std::string key;
    for (std::size_t k = 0; k < count; ++k) {
        if (k) key += '+';
        key += symbols[from + k];
    }
    return key;
}

}  // namespace

// The layers are copied into the table and their pointers are not kept. Their order matters: for
// British English "ɚ" is set to "@|r" by the shared rows, then to "3" by the English ones and last
// to "3:".
EspeakMnemonics::EspeakMnemonics(std::initializer_list<const std::vector<Row>*> layers) {
    for (const std::vector<Row>* layer : layers) {
        for (const Row& row : *layer) {
            const std::string key = row.symbols;
            // Assignment, not emplace, which would keep the earlier layer's value and make every
            // override useless.
            table_[key] = row.mnemonics;
            // A key has one more part than it has "+" signs, so "t+ʃ+ʰ" counts 3. The largest
            // count becomes the longest run that match tries; if it were too small, longer rows
            // would never be found.
            std::size_t parts = 1;
            for (std::size_t at = key.find('+'); at != std::string::npos; at = key.find('+', at + 1)) ++parts;
            if (parts > longest_) longest_ = parts;
        }
    }
}

// The position in this list is the voice number of a style vector, less one, so a new voice goes
// at the end or the later numbers shift. Each name also needs a table in forVoice, or utterance
// throws for it.
const std::vector<std::string>& espeakVoiceNames() {
    static const std::vector<std::string> names{"en-us", "en-gb", "es", "fr", "hi", "it", "pt-br", "ja", "cmn"};
    return names;
}

const EspeakMnemonics* EspeakMnemonics::forVoice(std::string_view voice) {
    // Built once, on the first call, with the language guarding against two threads doing it
    // together. The row lists above must be initialised by then. The transparent comparison lets a
    // string_view be looked up without making a string.
    static const std::map<std::string, EspeakMnemonics, std::less<>> tables = [] {
        std::map<std::string, EspeakMnemonics, std::less<>> made;
        made.emplace("en-us", EspeakMnemonics{&common, &english});
        made.emplace("en-gb", EspeakMnemonics{&common, &english, &british});
        made.emplace("es", EspeakMnemonics{&common, &spanish});
        made.emplace("fr", EspeakMnemonics{&common, &french});
        made.emplace("hi", EspeakMnemonics{&common, &hindi});
        made.emplace("it", EspeakMnemonics{&common, &italian});
        made.emplace("pt-br", EspeakMnemonics{&common, &portuguese});
        made.emplace("ja", EspeakMnemonics{&common, &japanese});
        made.emplace("cmn", EspeakMnemonics{&common, &mandarin});
        return made;
    }();
    const auto found = tables.find(voice);
    // The pointer stays valid as long as the static map does, since the map is never changed after
    // it is built.
    return found == tables.end() ? nullptr : &found->second;
}

// Tries the longest run first so that "t", "ʃ" is read as one affricate before "t" can match
// alone. The returned text is a view into the table and not a copy.
EspeakMnemonics::Match EspeakMnemonics::match(const std::vector<std::string>& symbols, std::size_t at) const {
    // This check also keeps the subtraction below from wrapping round, as both sizes are unsigned.
    if (at >= symbols.size()) return {{}, 1};
    for (std::size_t count = std::min(longest_, symbols.size() - at); count >= 1; --count) {
        const auto found = table_.find(keyOf(symbols, at, count));
        if (found != table_.end()) return {found->second, count};
    }
    // Still reports one symbol, because a caller that adds this count to its index would otherwise
    // never move past an unknown symbol.
    return {{}, 1};
}

// Unlike match, this tells a symbol that is known but silent from an unknown one: the first gives
// a pointer to an empty string, the second nullptr.
const std::string* EspeakMnemonics::entry(const std::vector<std::string>& symbols) const {
    const auto found = table_.find(keyOf(symbols, 0, symbols.size()));
    return found == table_.end() ? nullptr : &found->second;
}

// Undoes keyOf for each key, so "t+ʃ" comes back as "t" and "ʃ". This relies on no symbol
// containing "+". The entries come in the hash table's order, which is unspecified, and overridden
// rows appear only with their final value.
std::vector<std::pair<std::vector<std::string>, std::string>> EspeakMnemonics::entries() const {
    std::vector<std::pair<std::vector<std::string>, std::string>> out;
    for (const auto& [key, mnemonics] : table_) {
        std::vector<std::string> symbols;
        std::size_t start = 0;
        for (std::size_t at = key.find('+'); ; at = key.find('+', start)) {
            symbols.push_back(key.substr(start, at == std::string::npos ? std::string::npos : at - start));
            // The piece after the last "+" is stored before the loop ends, so a key without any
            // "+" still yields its one symbol.
            if (at == std::string::npos) break;
            start = at + 1;
        }
        out.emplace_back(std::move(symbols), mnemonics);
    }
    return out;
}

}  // namespace tavlen
