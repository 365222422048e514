#pragma once
// The English phonemizer: dictionaries, function words, a small lexical-class tagger, suffix
// rules and the grapheme-to-phoneme model as the last resort. The methods are virtual so that
// tests can stand in for the readers. Not for simultaneous use: one voice queue owns it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavlenKokoro/KokoroBartG2P.h"
#include "TavlenKokoro/KokoroEnglishDictionary.h"

namespace tavlen {

// One word of a text with its lexical-class tag name ("Noun", "Verb", ...).
struct KokoroWordTag {
    std::string text;
    std::string tag;
    bool operator==(const KokoroWordTag&) const = default;
};

class KokoroEnglish {
public:
    using DictEntry = KokoroEnglishDictEntry;
    using Dictionary = KokoroEnglishDictionary;

    KokoroEnglish();
    virtual ~KokoroEnglish();
    KokoroEnglish(const KokoroEnglish&) = delete;
    KokoroEnglish& operator=(const KokoroEnglish&) = delete;

    // "us_gold.json" and "us_silver.json" (or "gb_…"); a missing file leaves its dictionary as
    // it was. Throws platform::FileError naming the file when one is there but cannot be read
    // or is not JSON; after a bad gold file the silver one is not read.
    void loadDictionaries(const std::filesystem::path& folder, bool british);
    const Dictionary& goldDict() const;
    const Dictionary& silverDict() const;

    // The whole text as one phoneme string.
    virtual std::string phonemize(std::string_view text);
    // The lexical-class tagger run over the whole text by word: every tagged word in text order.
    virtual std::vector<KokoroWordTag> tagger(std::string_view text);
    // Dictionary reading of a lower-cased word (gold, then silver); with no tag, a word with
    // readings per tag gives its default one.
    virtual std::optional<std::string> lookup(std::string_view word, std::optional<std::string_view> tag);
    virtual std::optional<std::string> lookupPlural(std::string_view word);
    virtual std::optional<std::string> lookupPast(std::string_view word);
    virtual std::optional<std::string> lookupProgressive(std::string_view word);
    virtual std::optional<std::string> functionWord(std::string_view word, std::optional<std::string_view> tag);
    // The reading of one word, always a string.
    virtual std::string phonemizeWord(std::string_view word, std::optional<std::string_view> tag);
    virtual KokoroBartG2P& g2p();

    // The contractions spelled out, ignoring case ("CAN'T" → "can not").
    static std::string expandContractions(std::string_view text);
    // Words, single spaces for white space, and punctuation and symbols one cluster each.
    static std::vector<std::string> splitTokens(std::string_view text);
    // A punctuation token that is kept in the phonemes: , . ! ? ; : - '
    static std::optional<std::string> punctuation(std::string_view token);
    // "ɪd" after t or d, "t" after a voiceless sound, else "d".
    static std::string pastEnding(std::string_view stemPhonemes);

private:
    struct Dictionaries;
    std::unique_ptr<Dictionaries> dictionaries;
    KokoroBartG2P model;
};

}  // namespace tavlen
