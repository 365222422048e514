/*
 * Gives tests a phonemizer whose answers are fixed in advance by tables. FakePhonemizer owns one
 * fake reader per language and hands out references to them, so a test fills their public tables
 * before the call and reads their logs afterwards. A missing entry has a fixed outcome too:
 * lookups give no value, words come back in lower case and unknown pinyin becomes one letter. The
 * resulting phoneme strings turn into ids through a small vocabulary built in the constructor.
 */
#pragma once
// A phonemizer for the token-unit tests: a small vocabulary of ASCII letters, marks and a few
// phoneme symbols, readings from tables, and a log of what each reader was asked.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TavlenKokoro/KokoroPhonemizer.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace tavlen::testing {

class FakeG2P : public KokoroBartG2P {
public:
    // The transparent comparator lets find take a string_view without building a string first. The
    // other tables here use it for the same reason.
    std::map<std::string, std::string, std::less<>> readings;
    std::optional<std::string> phonemes(std::string_view word) override {
        const auto found = readings.find(word);
        if (found == readings.end()) return std::nullopt;
        return found->second;
    }
};

class FakeEnglish : public KokoroEnglish {
public:
    std::vector<KokoroWordTag> tags;
    std::map<std::string, std::string, std::less<>> dictionary;
    std::map<std::string, std::string, std::less<>> words;  // phonemizeWord readings
    FakeG2P model;
    std::vector<std::pair<std::string, std::optional<std::string>>> wordCalls;
    int taggerCalls = 0;

    // The text is ignored, so a test must set tags that fit the text it passes in.
    std::vector<KokoroWordTag> tagger(std::string_view) override {
        ++taggerCalls;
        return tags;
    }
    std::optional<std::string> lookup(std::string_view word, std::optional<std::string_view>) override {
        const auto found = dictionary.find(word);
        if (found == dictionary.end()) return std::nullopt;
        return found->second;
    }
    // The three inflection lookups find nothing, so an inflected form is known here only if the
    // dictionary holds it whole.
    std::optional<std::string> lookupPlural(std::string_view) override { return std::nullopt; }
    std::optional<std::string> lookupPast(std::string_view) override { return std::nullopt; }
    std::optional<std::string> lookupProgressive(std::string_view) override { return std::nullopt; }
    std::string phonemizeWord(std::string_view word, std::optional<std::string_view> tag) override {
        // The word and tag are copied into owned strings, because the views may point to text that
        // is gone when the test reads the log.
        wordCalls.emplace_back(std::string(word), tag ? std::optional<std::string>(std::string(*tag)) : std::nullopt);
        const auto found = words.find(word);
        return found == words.end() ? platform::text::lowercased(word) : found->second;
    }
    KokoroBartG2P& g2p() override { return model; }
};

// Pinyin read as its letters without tone marks, from a table.
class FakeChinese : public ChinesePhonemizer {
public:
    std::map<std::string, std::string, std::less<>> syllables;
    std::vector<std::string> calls;
    std::string phonemizePinyin(std::string_view pinyin) override {
        calls.emplace_back(pinyin);
        const auto found = syllables.find(pinyin);
        // The fallback is a letter the vocabulary knows, so an unlisted syllable still yields an
        // id, 36, instead of vanishing.
        return found == syllables.end() ? "q" : found->second;
    }
};

// The whole text read as one word with `reading`, unless `words` gives the stretches.
class FakeJapanese : public JapanesePhonemizer {
public:
    std::string reading;
    std::optional<std::vector<Reading>> words;
    std::vector<std::string> calls;
    std::string phonemize(std::string_view text) override {
        calls.emplace_back(text);
        return reading;
    }
    std::vector<Reading> readings(std::string_view text) override {
        calls.emplace_back(text);
        if (words) return *words;
        // The single stretch covers the whole text, measured in UTF-16 units: a character outside
        // the basic plane counts as 2.
        return {{reading, KokoroRange{0, platform::text::utf16Length(text)}}};
    }
};

class FakePhonemizer : public KokoroPhonemizer {
public:
    // Lies in the gap between the marks, which end at 12, and the letters, which begin at 20, so
    // no other symbol shares it.
    static constexpr int spaceId = 16;
    FakeEnglish englishReader;
    FakeChinese chineseReader;
    FakeJapanese japaneseReader;
    std::vector<std::pair<std::string, std::string>> wordCalls;  // word, language

    FakePhonemizer() {
        vocab[" "] = spaceId;
        int next = 3;
        // Ids follow the order of this list, from 3 for the comma to 12 for the closing bracket.
        // Inserting a mark shifts those after it.
        for (const char* mark : {",", ".", "!", "?", ";", ":", "-", "\"", "(", ")"}) vocab[mark] = next++;
        next = 20;
        // Gives a to z the ids 20 to 45; the seven phoneme symbols continue from 46 to 52.
        for (char c = 'a'; c <= 'z'; ++c) vocab[std::string(1, c)] = next++;
        for (const char* symbol : {"\u00F0", "\u0259", "\u026A", "\u028A", "\u028C", "\u0251", "\u014B"})
            vocab[symbol] = next++;
    }

    // The ids a phoneme string must give, for expectations.
    std::vector<int> expected(std::string_view phonemes) { return ids(phonemes); }

    std::vector<int> ids(std::string_view phonemes) override {
        std::vector<int> out;
        const auto bounds = platform::text::graphemeBoundaries(phonemes);
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            // Whole grapheme clusters are looked up, and unknown ones are dropped without a trace.
            // "Hi" gives only 28, since capitals have no id, and a vowel with a combining tilde is
            // lost entirely.
            const auto found = vocab.find(phonemes.substr(bounds[k], bounds[k + 1] - bounds[k]));
            if (found != vocab.end()) out.push_back(found->second);
        }
        return out;
    }
    std::string phonemizeWord(std::string_view word, std::string_view language) override {
        // The language affects the log but not the reading. This log is separate from the one in
        // englishReader.
        wordCalls.emplace_back(std::string(word), std::string(language));
        return platform::text::lowercased(word);
    }
    KokoroEnglish& english() override { return englishReader; }
    ChinesePhonemizer& chinesePhonemizer() override { return chineseReader; }
    JapanesePhonemizer& japanesePhonemizer() override { return japaneseReader; }

private:
    std::map<std::string, int, std::less<>> vocab;
};

}  // namespace tavlen::testing
