#pragma once
// The voice model's text front end: the symbol vocabulary, the word dictionaries and the
// per-language phonemizers, text to phoneme strings and phoneme strings to token ids. One
// instance belongs to one loaded engine and is used on the voice queue only. The readers are
// virtual so that tests can stand in for them.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TavlenKokoro/ChinesePhonemizer.h"
#include "TavlenKokoro/HindiPhonemizer.h"
#include "TavlenKokoro/JapanesePhonemizer.h"
#include "TavlenKokoro/KokoroEnglish.h"
#include "TavlenKokoro/LatinPhonemizer.h"

namespace tavlen {

// Word -> phoneme string; keys are kept in normalisation form C.
using KokoroDictionary = std::unordered_map<std::string, std::string>;

class KokoroPhonemizer {
public:
    static constexpr int padId = 0;
    static constexpr int bosId = 1;
    static constexpr int eosId = 2;

    // Keys of `vocab` compare under canonical equivalence (kept in form C).
    explicit KokoroPhonemizer(std::map<std::string, long long> vocab);
    virtual ~KokoroPhonemizer();
    KokoroPhonemizer(const KokoroPhonemizer&) = delete;
    KokoroPhonemizer& operator=(const KokoroPhonemizer&) = delete;

    static std::unique_ptr<KokoroPhonemizer> loadVocab(const std::filesystem::path& file);
    void loadDictionaries(const std::filesystem::path& folder);
    void loadG2PModels(const std::filesystem::path& encoderURL, const std::filesystem::path& decoderURL,
                       const std::filesystem::path& vocabURL, const KokoroModelLoader& loader = defaultModelLoader());

    std::vector<int> tokenize(std::string_view text, int maxLength, std::string_view language);
    // One id per grapheme cluster found in the vocabulary; other clusters are skipped.
    virtual std::vector<int> ids(std::string_view phonemes);
    // One word by its two-letter language code.
    virtual std::string phonemizeWord(std::string_view word, std::string_view language);
    static std::vector<int> pad(std::vector<int> ids, int length);
    static std::optional<std::string> punctuationMark(std::string_view cluster);

    // The symbol of an id, or nothing.
    std::optional<std::string> symbol(long long id) const;
    const std::map<std::string, long long>& vocabulary() const { return vocab; }

    virtual KokoroEnglish& english();
    virtual ChinesePhonemizer& chinesePhonemizer();
    virtual JapanesePhonemizer& japanesePhonemizer();
    HindiPhonemizer& hindiPhonemizer();
    LatinPhonemizer& latinPhonemizer(LatinPhonemizer::Language language);

    // Text paths of the dispatch, built beside their phonemizers.
    std::string phonemizeHindi(std::string_view text, const KokoroDictionary& dictionary);
    std::string phonemizeLatin(std::string_view text, const KokoroDictionary& dictionary,
                               const LatinPhonemizer& phonemizer);
    // One lower-cased word: its dictionary entry as stored, else the rules with the symbol
    // replacements and the stress mark.
    static std::string latinWord(std::string_view word, const KokoroDictionary& dictionary,
                                 const LatinPhonemizer& phonemizer);

protected:
    // For stand-ins in tests.
    KokoroPhonemizer();

private:
    std::map<std::string, long long> vocab;
    std::map<long long, std::string> idToToken;
    std::unique_ptr<KokoroEnglish> englishReader;
    KokoroDictionary french;
    KokoroDictionary portuguese;
    KokoroDictionary hindi;
    std::unique_ptr<ChinesePhonemizer> chinese;
    std::unique_ptr<JapanesePhonemizer> japanese;
    std::unique_ptr<HindiPhonemizer> hindiReader;
    std::map<LatinPhonemizer::Language, std::unique_ptr<LatinPhonemizer>> latin;
};

}  // namespace tavlen
