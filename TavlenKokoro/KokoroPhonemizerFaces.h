#pragma once
// What the token units ask of the phonemizer: the faces of the phonemizer, its English,
// Chinese and Japanese readers and the grapheme-to-phoneme model. The loaded engine provides
// the real ones; tests provide small fakes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

class KokoroBartG2P {
public:
    virtual ~KokoroBartG2P() = default;
    // The phoneme string of one word, or nothing (also when no model is loaded).
    virtual std::optional<std::string> phonemes(std::string_view word) = 0;
};

// One word of a text with its lexical-class tag name ("Noun", "Verb", ...).
struct KokoroWordTag {
    std::string text;
    std::string tag;
    bool operator==(const KokoroWordTag&) const = default;
};

class KokoroEnglish {
public:
    virtual ~KokoroEnglish() = default;
    // The lexical-class tagger run over the whole text by word: every tagged word in text order.
    virtual std::vector<KokoroWordTag> tagger(std::string_view text) = 0;
    // Dictionary reading of a lower-cased word (gold, then silver); with no tag, a word with
    // readings per tag gives its default one.
    virtual std::optional<std::string> lookup(std::string_view word, std::optional<std::string_view> tag) = 0;
    virtual std::optional<std::string> lookupPlural(std::string_view word) = 0;
    virtual std::optional<std::string> lookupPast(std::string_view word) = 0;
    virtual std::optional<std::string> lookupProgressive(std::string_view word) = 0;
    // The reading of one word, always a string.
    virtual std::string phonemizeWord(std::string_view word, std::optional<std::string_view> tag) = 0;
    virtual KokoroBartG2P& g2p() = 0;
};

class ChinesePhonemizer {
public:
    virtual ~ChinesePhonemizer() = default;
    // Tone-marked pinyin syllables -> their phonemes joined with nothing between them.
    virtual std::string phonemizePinyin(std::string_view pinyin) = 0;
    // The ASCII mark that Chinese punctuation is read as ("，" gives ","), or nothing.
    static std::optional<std::string> punctuation(std::string_view mark);
};

class JapanesePhonemizer {
public:
    virtual ~JapanesePhonemizer() = default;
    virtual std::string phonemize(std::string_view text) = 0;
};

class KokoroPhonemizer {
public:
    static constexpr int padId = 0;
    static constexpr int bosId = 1;
    static constexpr int eosId = 2;

    virtual ~KokoroPhonemizer() = default;
    // One id per grapheme cluster found in the vocabulary; other clusters are skipped.
    virtual std::vector<int> ids(std::string_view phonemes) = 0;
    // One word of a language other than English, by its two-letter code.
    virtual std::string phonemizeWord(std::string_view word, std::string_view language) = 0;
    virtual KokoroEnglish& english() = 0;
    virtual ChinesePhonemizer& chinesePhonemizer() = 0;
    virtual JapanesePhonemizer& japanesePhonemizer() = 0;
};

}  // namespace tavlen
