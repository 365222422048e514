#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "MediaFixtures.h"
#include "TavlenKokoro/EspeakMnemonics.h"
#include "TavlenKokoro/tests/EspeakTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

namespace tavlen {
namespace {

using testing::EspeakModelFolder;

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string piece;
    for (char c : text) {
        if (c == separator) {
            out.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    out.push_back(piece);
    return out;
}

// The phoneme names of one entry as eSpeak should say them: stress marks and the bare length
// mark are no phonemes of their own.
std::vector<std::string> intended(const std::string& mnemonics) {
    std::vector<std::string> out;
    for (std::string name : split(mnemonics, '|')) {
        std::erase_if(name, [](char c) { return c == '\'' || c == ','; });
        if (!name.empty() && name != ":") out.push_back(name);
    }
    return out;
}

TEST(EspeakMnemonicsTest, everyVoiceOfTheStyleVectorHasATable) {
    ASSERT_EQ(espeakVoiceNames().size(), 9u);
    for (const std::string& voice : espeakVoiceNames()) EXPECT_NE(EspeakMnemonics::forVoice(voice), nullptr) << voice;
    EXPECT_EQ(EspeakMnemonics::forVoice("de"), nullptr);
    EXPECT_EQ(EspeakMnemonics::forVoice(""), nullptr);
}

TEST(EspeakMnemonicsTest, theLongestRunOfSymbolsWins) {
    const EspeakMnemonics& mandarin = *EspeakMnemonics::forVoice("cmn");
    const std::vector<std::string> symbols{"t", "ɕ", "ʰ", "i", "→"};
    EspeakMnemonics::Match m = mandarin.match(symbols, 0);
    EXPECT_EQ(m.mnemonics, "tS;h");
    EXPECT_EQ(m.symbols, 3u);
    EXPECT_EQ(mandarin.match(symbols, 4).mnemonics, "55");
    // The same arrow in another language is no sound.
    EXPECT_EQ(EspeakMnemonics::forVoice("fr")->match(symbols, 4).mnemonics, "");
    // Past the end, and a symbol no table knows: one symbol said as nothing.
    EXPECT_EQ(mandarin.match(symbols, 5).symbols, 1u);
    const std::vector<std::string> unknown{"\u263A"};
    EXPECT_EQ(mandarin.match(unknown, 0).mnemonics, "");
    EXPECT_EQ(mandarin.match(unknown, 0).symbols, 1u);
}

class EspeakMnemonicsVocabularyTest : public EspeakModelFolder {};

TEST_F(EspeakMnemonicsVocabularyTest, everySymbolOfTheVocabularyHasAnEntryInEveryLanguage) {
    const nlohmann::json vocab = readJson(resources() / "vocab_index.json")["vocab"];
    ASSERT_GT(vocab.size(), 100u);
    for (const std::string& voice : espeakVoiceNames()) {
        const EspeakMnemonics& table = *EspeakMnemonics::forVoice(voice);
        for (const auto& [symbol, id] : vocab.items())
            EXPECT_NE(table.entry({symbol}), nullptr) << voice << " has no entry for \u201c" << symbol << "\u201d";
    }
}

// The name without the tone eSpeak's Mandarin echo puts after a vowel ("a55").
std::string withoutTone(std::string name) {
    const std::size_t end = name.find_last_not_of("0123456789");
    if (end != std::string::npos) name.erase(end + 1);
    return name;
}

// What a voice's own rules make of a phoneme in an unstressed word of its own, as eSpeak
// echoes it.
std::string unstressed(const std::string& voice, const std::string& name) {
    static const std::map<std::string, std::map<std::string, std::string>> rules{
        {"en-us", {{"I", "i"}}},
        {"hi", {{"i:", "i"}}},
        {"it", {{"u", "U"}, {"E", "e"}, {"O", "o"}}},
    };
    const auto voiceRules = rules.find(voice);
    if (voiceRules == rules.end()) return name;
    const auto found = voiceRules->second.find(name);
    return found == voiceRules->second.end() ? name : found->second;
}

// eSpeak itself judges the tables: every name of every entry must be a phoneme of that voice's
// eSpeak table. eSpeak echoes phoneme input (-x, names joined by "_"), and a name it does not
// know comes back dropped or split into other names. The entries are spoken as words between
// pauses, so that no word runs into the next (English links "3" to a vowel with an r).
TEST_F(EspeakMnemonicsVocabularyTest, everyNameInTheTablesIsAPhonemeOfItsEspeakVoice) {
    ORVIK_REQUIRE_TOOL("espeak-ng");
    for (const std::string& voice : espeakVoiceNames()) {
        std::vector<std::pair<std::string, std::vector<std::string>>> words;
        for (const auto& [symbols, mnemonics] : EspeakMnemonics::forVoice(voice)->entries()) {
            std::vector<std::string> names = intended(mnemonics);
            if (names.empty() || names.front() == " " || names.front().front() == '_') continue;  // silence, pauses, the word gap
            // Tones are said with their syllable, not on their own.
            if (voice == "cmn" && names.front().find_first_not_of("0123456789") == std::string::npos) continue;
            std::string joined;
            for (const std::string& s : symbols) joined += s;
            words.emplace_back(joined, std::move(names));
        }
        // eSpeak echoes a bounded number of phonemes per clause: a few words per call.
        constexpr std::size_t perCall = 24;
        for (std::size_t first = 0; first < words.size(); first += perCall) {
            const std::size_t last = std::min(words.size(), first + perCall);
            std::string input = "[[";
            for (std::size_t k = first; k < last; ++k) {
                std::string word;
                for (const std::string& name : words[k].second) word += (word.empty() ? "" : "|") + name;
                input += word + " _:: ";
            }
            input += "]]";
            const auto result = mediatest::runTool({"espeak-ng", "-v", voice, "-q", "-x", "--sep=+", input});
            ASSERT_EQ(result.exitCode, 0) << voice;
            std::vector<std::string> echoed{""};
            for (std::string word : split(result.out, ' ')) {
                std::erase_if(word, [](char c) { return c == '\'' || c == ',' || c == '\n'; });
                if (word.rfind("_::", 0) == 0) {
                    echoed.emplace_back();
                    continue;
                }
                echoed.back() += (echoed.back().empty() ? "" : "+") + word;
            }
            if (echoed.back().empty()) echoed.pop_back();
            ASSERT_EQ(echoed.size(), last - first) << voice << ": " << result.out;
            for (std::size_t k = first; k < last; ++k) {
                std::string got;
                for (const std::string& name : split(echoed[k - first], '+'))
                    if (!name.empty() && name != "|" && name != "_|") got += withoutTone(name) + " ";
                std::string expected;
                for (const std::string& name : words[k].second) expected += withoutTone(unstressed(voice, name)) + " ";
                EXPECT_EQ(got, expected) << voice << " \u201c" << words[k].first << "\u201d";
            }
        }
    }
}

}  // namespace
}  // namespace tavlen
