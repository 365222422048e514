#pragma once
// What eSpeak NG says for the voice model's phoneme symbols: one table per language, from a
// symbol (or a short run of symbols that eSpeak has one phoneme for, such as an aspirated stop
// or a diphthong) to eSpeak's own phoneme names. The names are those of that language's eSpeak
// phoneme table; "|" stands between two names that must not read as one.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavlen {

// The eSpeak voices a style vector can choose, numbered from 1 in this order.
const std::vector<std::string>& espeakVoiceNames();

class EspeakMnemonics {
public:
    // The table of one of espeakVoiceNames(); nullptr for any other name.
    static const EspeakMnemonics* forVoice(std::string_view voice);

    struct Match {
        std::string_view mnemonics;  // empty: the symbols are not spoken (pad, marks eSpeak has no name for)
        std::size_t symbols = 1;     // how many symbols the entry covers
    };
    // The longest entry that the symbols from `at` on begin with; a symbol without an entry
    // is one symbol said as nothing.
    Match match(const std::vector<std::string>& symbols, std::size_t at) const;

    // The entry of exactly this run of symbols, if any.
    const std::string* entry(const std::vector<std::string>& symbols) const;

    // Every entry: its symbols and its mnemonics.
    std::vector<std::pair<std::vector<std::string>, std::string>> entries() const;

    struct Row {
        const char* symbols;  // one symbol, or several joined by "+"
        const char* mnemonics;
    };
    EspeakMnemonics(std::initializer_list<const std::vector<Row>*> layers);

private:
    std::unordered_map<std::string, std::string> table_;  // key: the symbols joined by "+"
    std::size_t longest_ = 1;
};

}  // namespace tavlen
