#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TavlenKokoro/HindiPhonemizer.h"
#include "TavlenKokoro/KokoroPhonemizer.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Graphemes.h"

namespace tavlen {
namespace {

struct Reading {
    std::string input;
    std::string phonemes;
};

void PrintTo(const Reading& r, std::ostream* os) { *os << r.input; }

class HindiRomanized : public ::testing::TestWithParam<Reading> {};

TEST_P(HindiRomanized, ReadsTheLettersFromTheTables) {
    EXPECT_EQ(HindiPhonemizer().romanizedPhonemes(GetParam().input), GetParam().phonemes);
}

INSTANTIATE_TEST_SUITE_P(
    PairsBeforeSinglesAndPassThrough, HindiRomanized,
    ::testing::Values(
        // Aspirates, the sibilant sh and the two diphthongs are read as pairs.
        Reading{"kh", "k\u02B0"}, Reading{"kah", "k\u0259\u0266"}, Reading{"ghar", "\u0261\u02B1\u0259\u027E"},
        Reading{"ch\u0101y", "t\u0283a\u02D0j"}, Reading{"cal", "t\u0283\u0259l"},
        Reading{"jha\u1E47\u1E0D\u0101", "d\u0292\u02B1\u0259\u0273\u0256a\u02D0"},
        Reading{"th\u0101l\u012B", "t\u02B0a\u02D0li\u02D0"}, Reading{"atha", "\u0259t\u02B0\u0259"},
        Reading{"dhan", "d\u02B1\u0259n"},
        Reading{"phal", "p\u02B0\u0259l"},
        Reading{"bh\u0101\u012B", "b\u02B1a\u02D0i\u02D0"},
        Reading{"shahar", "\u0283\u0259\u0266\u0259\u027E"}, Reading{"hai", "\u0266\u025B\u02D0"},
        Reading{"gaurava", "\u0261\u0254\u02D0\u027E\u0259\u028B\u0259"},
        // The letters with dots, macrons and tildes.
        Reading{"\u1E63a\u1E6D", "\u0282\u0259\u0288"}, Reading{"a\u1E45ga", "\u0259\u014B\u0261\u0259"},
        Reading{"j\u00F1\u0101na", "d\u0292\u0272a\u02D0n\u0259"}, Reading{"pa\u1E5B", "p\u0259\u027E"},
        Reading{"l\u014Dg", "lo\u02D0\u0261"}, Reading{"b\u0113\u1E6D\u0101", "be\u02D0\u0288a\u02D0"},
        Reading{"p\u016Br\u012B", "pu\u02D0\u027Ei\u02D0"}, Reading{"ek o", "ek o"},
        Reading{"yuddh", "j\u028Add\u02B1"}, Reading{"vimal", "\u028B\u026Am\u0259l"},
        // A macron written as a combining mark is the same letter.
        Reading{"ka\u0304la", "ka\u02D0l\u0259"},
        // The anusvara leaves a tilde on the symbol before it.
        Reading{"ha\u1E41", "\u0266\u0259\u0303"}, Reading{"mai\u1E41", "m\u025B\u02D0\u0303"},
        // Letters no table knows are passed through.
        Reading{"\u015Biva", "\u0283\u026A\u028B\u0259"},  // ś reads as sh does
        Reading{"q\u00FCx", "q\u00FCx"}, Reading{"bh\u0101'\u012B", "b\u02B1a\u02D0'i\u02D0"},
        Reading{"\"namaste", "\"n\u0259m\u0259ste"}, Reading{"", ""}));

TEST(HindiRomanized, TheNasalTildeJoinsTheVowelIntoOneSymbol) {
    const std::string reading = HindiPhonemizer().romanizedPhonemes("ha\u1E41");
    EXPECT_EQ(platform::text::graphemeCount(reading), 2u);
}

class HindiWord : public ::testing::TestWithParam<Reading> {};

TEST_P(HindiWord, TransliteratesAndMarksStressFromFourSymbols) {
    EXPECT_EQ(HindiPhonemizer().phonemizeWord(GetParam().input), GetParam().phonemes);
}

INSTANTIATE_TEST_SUITE_P(
    Words, HindiWord,
    ::testing::Values(
        Reading{"\u0928", "n\u0259"},                           // न: two symbols
        Reading{"\u0915\u0940", "ki\u02D0"},                    // की: three symbols, no mark
        Reading{"\u092E\u0928", "\u02C8m\u0259n\u0259"},        // मन: four symbols, marked
        Reading{"\u092E\u0948\u0902", "m\u025B\u02D0\u0303"},   // मैं: three clusters
        Reading{"\u0928\u092E\u0938\u094D\u0924\u0947", "\u02C8n\u0259m\u0259ste\u02D0"},
        Reading{"\u0926\u0941\u0928\u093F\u092F\u093E", "\u02C8d\u028An\u026Aja\u02D0"},
        // Letters the transform writes with marks of their own keep their sounds.
        Reading{"\u0936\u0939\u0930", "\u02C8\u0283\u0259\u0266\u0259\u027E\u0259"},  // शहर
        Reading{"\u0915\u0943\u092A\u093E", "\u02C8k\u027E\u026Apa\u02D0"},         // कृपा
        // Latin letters pass the transform and are read from the same tables, lower-cased.
        Reading{"Hello", "\u02C8\u0266ello"}));

// ICU's own command line is the judge of the transliteration: every word reads as the tables
// read what uconv writes for it.
TEST(HindiWordJudge, ReadingsAgreeWithUconvTransliteration) {
    ORVIK_REQUIRE_TOOL("uconv");
    const std::vector<std::string> words = {
        "\u0928\u092E\u0938\u094D\u0924\u0947", "\u0926\u0941\u0928\u093F\u092F\u093E",
        "\u0939\u093F\u0902\u0926\u0940", "\u092D\u093E\u0930\u0924", "\u0916\u093E\u0928\u093E",
        "\u0918\u0930", "\u091B\u094B\u091F\u093E", "\u091D\u0902\u0921\u093E", "\u0925\u093E\u0932\u0940",
        "\u0927\u0928", "\u092B\u0932", "\u092D\u093E\u0908", "\u0936\u0939\u0930", "\u0937\u091F\u094D",
        "\u0915\u0943\u092A\u093E", "\u0938\u0902\u0938\u094D\u0915\u0943\u0924", "\u0906\u0901\u0916",
        "\u092E\u0948\u0902", "\u0914\u0930", "\u0917\u094C\u0930\u0935", "\u091C\u094D\u091E\u093E\u0928",
        "\u0958\u0932\u092E", "\u092A\u0922\u093C\u093E\u0908", "\u0905\u0902\u0917", "\u0920\u0902\u0921\u093E",
        "\u0922\u094B\u0932", "\u0923", "\u0919", "\u091E", "\u092F\u0941\u0926\u094D\u0927",
        "\u0935\u093F\u0926\u094D\u092F\u093E\u0932\u092F", "\u090F\u0915", "\u0913\u0930", "\u0909\u0938",
        "\u0907\u0938", "\u0908\u0916", "\u090A\u0928", "\u0910\u0938\u093E", "\u0915\u094D\u092F\u093E",
        "\u0926\u0947\u0936", "\u092A\u094D\u0930\u0947\u092E", "\u0939\u092E",
        // Words of other scripts inside Hindi text go through the same transform to Latin:
        // Cyrillic, Greek, Urdu and Bengali.
        "\u041F\u0440\u0438\u0432\u0435\u0442", "\u0395\u03BB\u03BB\u03AC\u03B4\u03B1",
        "\u0633\u0644\u0627\u0645", "\u09AC\u09BE\u0982\u09B2\u09BE"};

    char folderTemplate[] = "/tmp/orvik-hindi-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::filesystem::path folder(folderTemplate);
    {
        std::ofstream in(folder / "words.txt");
        for (const std::string& word : words) in << word << '\n';
    }
    const std::string command = "uconv -f utf-8 -t utf-8 -x Any-Latin '" + (folder / "words.txt").string() +
                                "' > '" + (folder / "latin.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream out(folder / "latin.txt");
    std::vector<std::string> latin;
    for (std::string line; std::getline(out, line);) latin.push_back(line);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(latin.size(), words.size());

    HindiPhonemizer hindi;
    for (std::size_t k = 0; k < words.size(); ++k) {
        std::string expected = hindi.romanizedPhonemes(platform::text::lowercased(latin[k]));
        if (platform::text::graphemeCount(expected) >= 4) expected = "\u02C8" + expected;
        EXPECT_EQ(hindi.phonemizeWord(words[k]), expected) << words[k] << " is " << latin[k] << " to uconv";
    }
}

class HindiText : public ::testing::Test {
protected:
    KokoroPhonemizer phonemizer{std::map<std::string, long long>{}};
    KokoroDictionary dictionary;
    std::string read(const std::string& text) { return phonemizer.phonemizeHindi(text, dictionary); }
};

TEST_F(HindiText, KeepsSentencePunctuationAndDropsTheSpaceAfterIt) {
    // नमस्ते, दुनिया।
    EXPECT_EQ(read("\u0928\u092E\u0938\u094D\u0924\u0947, \u0926\u0941\u0928\u093F\u092F\u093E\u0964"),
              "\u02C8n\u0259m\u0259ste\u02D0,\u02C8d\u028An\u026Aja\u02D0.");
}

TEST_F(HindiText, ReadsDictionaryWordsVerbatimAsWritten) {
    dictionary["\u0928\u092E\u0938\u094D\u0924\u0947"] = "n\u0259m\u0259st\u032Ae\u02D0";
    EXPECT_EQ(read("\u0928\u092E\u0938\u094D\u0924\u0947 \u0928"), "n\u0259m\u0259st\u032Ae\u02D0 n\u0259");
}

TEST_F(HindiText, FindsADictionaryWordWrittenInAnEquivalentSpelling) {
    // क़लम: the precomposed qa decomposes in form C, so the key holds ka and the nukta.
    dictionary["\u0915\u093C\u0932\u092E"] = "q\u0259l\u0259m";
    EXPECT_EQ(read("\u0958\u0932\u092E!"), "q\u0259l\u0259m!");
}

TEST_F(HindiText, SplitsAtSpacesAndTabsOnly) {
    EXPECT_EQ(read("  \u0928\t\t\u0915\u0940  "), "n\u0259 ki\u02D0");
    // A line break stays inside its word, which the transform and the tables pass through.
    EXPECT_EQ(read("\u0928\n\u0915\u0940"), "\u02C8n\u0259\nki\u02D0");
}

TEST_F(HindiText, ALoneMarkEndsTheSentenceAndUnmappedOnesVanish) {
    EXPECT_EQ(read("\u0928 \u0964 \u0915\u0940"), "n\u0259.ki\u02D0");
    // A closing quote has no mark, yet the next word still follows without a space.
    EXPECT_EQ(read("\u0928\" \u0915\u0940"), "n\u0259ki\u02D0");
    EXPECT_EQ(read("\u0928?! \u0915\u0940;"), "n\u0259?!ki\u02D0;");
}

TEST_F(HindiText, LeadingQuoteStaysWithItsWord) {
    EXPECT_EQ(read("\"\u0928\u092E\u0938\u094D\u0924\u0947"), "\u02C8\"n\u0259m\u0259ste\u02D0");
}

TEST_F(HindiText, WordsOfOtherScriptsAreTransliteratedBeforeTheTablesReadThem) {
    const Reading cases[] = {
        // नमस्ते Привет: the Cyrillic word is read as privet.
        {"\u0928\u092E\u0938\u094D\u0924\u0947 \u041F\u0440\u0438\u0432\u0435\u0442",
         "\u02C8n\u0259m\u0259ste\u02D0 \u02C8p\u027E\u026A\u028Bet"},
        // ναι before a danda: nai, its ai read as one vowel, then the full stop.
        {"\u03BD\u03B1\u03B9\u0964", "n\u025B\u02D0."},
    };
    for (const Reading& c : cases) EXPECT_EQ(read(c.input), c.phonemes) << c.input;
}

TEST_F(HindiText, LatinWordsAreReadLetterByLetter) {
    EXPECT_EQ(read("Hello \u0928"), "\u02C8\u0266ello n\u0259");
}

TEST_F(HindiText, EmptyAndBlankTextsReadAsNothing) {
    EXPECT_EQ(read(""), "");
    EXPECT_EQ(read(" \t "), "");
}

}  // namespace
}  // namespace tavlen
