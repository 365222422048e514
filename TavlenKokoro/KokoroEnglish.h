#pragma once
// The English phonemizer: dictionaries, function words, a small lexical-class tagger, suffix
// rules and the grapheme-to-phoneme model as the last resort. The methods are virtual so that
// tests can stand in for the readers.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavlenKokoro/KokoroBartG2P.h"

namespace tavlen {

// One word of a text with its lexical-class tag name ("Noun", "Verb", ...).
struct KokoroWordTag {
    std::string text;
    std::string tag;
    bool operator==(const KokoroWordTag&) const = default;
};

class KokoroEnglish {
public:
    KokoroEnglish();
    virtual ~KokoroEnglish();
    KokoroEnglish(const KokoroEnglish&) = delete;
    KokoroEnglish& operator=(const KokoroEnglish&) = delete;

    // "us_gold.json" and "us_silver.json" (or "gb_…"); throws parse errors.
    void loadDictionaries(const std::filesystem::path& folder, bool british);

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

private:
    struct Dictionaries;
    std::unique_ptr<Dictionaries> dictionaries;
    KokoroBartG2P model;
};

}  // namespace tavlen
