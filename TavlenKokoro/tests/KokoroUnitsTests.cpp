/*
 * Checks how KokoroUnits turns text into token ids and into units that tie a range of the text to
 * a range of those ids. The tests set readings on a fake phonemizer, call KokoroUnits with it,
 * then compare the ids, the units or the calls the fake recorded. Ids are framed by a start id 1
 * and an end id 2, which belong to no unit. Text ranges always refer to the text as written, even
 * where a number or contraction was replaced by other words before reading. English, Chinese,
 * Japanese and the remaining languages take different paths, and the tests are grouped along them.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "TavlenKokoro/KokoroUnits.h"
#include "TavlenKokoro/tests/FakePhonemizer.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "platform/text/JapaneseWords.h"
#include "platform/text/Utf16.h"

namespace tavlen {

// Lets a failed comparison of units show both ranges in readable form.
void PrintTo(const KokoroUnit& u, std::ostream* os) {
    *os << "{text " << u.textRange.lowerBound << ".." << u.textRange.upperBound << ", tokens "
        << u.tokenRange.lowerBound << ".." << u.tokenRange.upperBound << "}";
}

namespace {

using testing::FakePhonemizer;

// The framework builds a new fixture for each test, so readings set and calls recorded in one test
// do not reach the next. Within a test the readings must be set before the tokens are asked for.
class KokoroUnitsTest : public ::testing::Test {
protected:
    FakePhonemizer phonemizer;

    // The ids of the phoneme strings one after the other, between the start and end ids.
    std::vector<int> idsOf(std::initializer_list<std::string> pieces) {
        std::vector<int> out{1};
        for (const std::string& piece : pieces) {
            // The fake also supplies the expected ids, so the tests state phonemes and stay free
            // of id numbers.
            const auto ids = phonemizer.expected(piece);
            out.insert(out.end(), ids.begin(), ids.end());
        }
        out.push_back(2);
        return out;
    }
    // Cast to a signed type because the counts are added into token ranges.
    std::int64_t idCount(const std::string& phonemes) {
        return static_cast<std::int64_t>(phonemizer.expected(phonemes).size());
    }
    KokoroTokens tokens(const std::string& text, const std::string& language) {
        return KokoroUnits::tokens(text, language, phonemizer);
    }
};

TEST_F(KokoroUnitsTest, NothingSpeakableGivesStartAndEndOnly) {
    for (const char* language : {"en", "fr", "zh", "ja"}) {
        for (const char* text : {"", "   ", " \t\n"}) {
            const KokoroTokens result = tokens(text, language);
            EXPECT_EQ(result.ids, (std::vector<int>{1, 2})) << language << " '" << text << "'";
            EXPECT_TRUE(result.units.empty()) << language;
        }
    }
}

TEST_F(KokoroUnitsTest, TwoWordsWithASpaceBetween) {
    const KokoroTokens result = tokens("Hello world", "en");
    EXPECT_EQ(result.ids, idsOf({"hello", " ", "world"}));
    // The start id sits at index 0, so "hello" begins at 1 and ends at 1 + hello. The space holds
    // that next index without belonging to a unit, and "world" begins at 2 + hello.
    const std::int64_t hello = idCount("hello");
    EXPECT_EQ(result.units, (std::vector<KokoroUnit>{{{0, 5}, {1, 1 + hello}},
                                                      {{6, 11}, {2 + hello, 2 + hello + idCount("world")}}}));
}

TEST_F(KokoroUnitsTest, CommaFollowsTheWordAndTakesTheSpace) {
    const KokoroTokens result = tokens("Hello, world", "en");
    EXPECT_EQ(result.ids, idsOf({"hello", ",", "world"}));
    ASSERT_EQ(result.units.size(), 2u);
    // The comma takes the one index the space would have had, so the second word starts where it
    // does without a comma.
    EXPECT_EQ(result.units[1].tokenRange.lowerBound, 2 + idCount("hello"));
}

TEST_F(KokoroUnitsTest, NumberAfterAWordGetsASpace) {
    const KokoroTokens result = tokens("abc123", "en");
    EXPECT_EQ(result.ids, idsOf({"abc", " ", "one hundred twenty three"}));
    ASSERT_EQ(result.units.size(), 2u);
    // The range covers the three digits as written, not the longer words that are read for them.
    EXPECT_EQ(result.units[1].textRange, (KokoroRange{3, 6}));
}

TEST_F(KokoroUnitsTest, ContractionsReadAsTheirExpansionInOneUnit) {
    // "don't" is read as "do" and "not", joined by a space inside one piece. The curly apostrophe
    // is three bytes in UTF-8 but one UTF-16 unit, so the range is 0..5 for all three spellings.
    phonemizer.englishReader.dictionary = {{"do", "du"}, {"not", "n\u0251t"}};
    for (const char* text : {"don't", "don\u2019t", "DON'T"}) {
        const KokoroTokens result = tokens(text, "en");
        EXPECT_EQ(result.ids, idsOf({"du n\u0251t"})) << text;
        ASSERT_EQ(result.units.size(), 1u) << text;
        EXPECT_EQ(result.units[0].textRange, (KokoroRange{0, 5}));
    }
}

TEST_F(KokoroUnitsTest, ExpansionPartsGoFixedThenDictionaryThenModelThenText) {
    phonemizer.englishReader.model.readings = {{"us", "\u028Cs"}};
    // "us" is missing from the dictionary and comes from the model; "let" has no reading at all
    // and stays as text.
    EXPECT_EQ(KokoroUnits::wordPhonemes("let's", "en", std::nullopt, phonemizer), "let \u028Cs");
    phonemizer.englishReader.dictionary = {{"i", "not-this"}};
    // The entry for "i" is passed over because the fixed reading comes first, while "am" falls
    // through to its own text.
    EXPECT_EQ(KokoroUnits::wordPhonemes("I'm", "en", std::nullopt, phonemizer), "a\u026A am");
}

TEST_F(KokoroUnitsTest, PercentNumberIsOneUnitWithHyphensAsBreaks) {
    const KokoroTokens fifty = tokens("50%", "en");
    EXPECT_EQ(fifty.ids, idsOf({"fifty percent"}));
    ASSERT_EQ(fifty.units.size(), 1u);
    EXPECT_EQ(fifty.units[0], (KokoroUnit{{0, 3}, {1, 1 + idCount("fifty percent")}}));
    // The spoken form is "twenty-five percent"; its hyphen becomes a space before reading.
    EXPECT_EQ(tokens("25%", "en").ids, idsOf({"twenty five percent"}));
}

TEST_F(KokoroUnitsTest, EnglishTagsReachTheWordReading) {
    // The two spellings of "read" differ only in case and meet on one lower-case key. "I" has no
    // tag and must reach the reader as nullopt.
    phonemizer.englishReader.tags = {{"Read", "Noun"}, {"read", "Verb"}, {"now", "Adverb"}};
    tokens("I read now", "en");
    const auto& calls = phonemizer.englishReader.wordCalls;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (std::pair<std::string, std::optional<std::string>>{"i", std::nullopt}));
    EXPECT_EQ(calls[1].second, std::optional<std::string>("Verb"));  // the later tag wins
    EXPECT_EQ(calls[2].second, std::optional<std::string>("Adverb"));
}

// Only the exact code "en" takes the tagged English path. With "EN" each word goes to the general
// word reading unchanged, with its capitals, its contraction and the code as given.
TEST_F(KokoroUnitsTest, CapitalCodeTakesThePlainWordWalk) {
    const KokoroTokens result = tokens("Don't stop", "EN");
    EXPECT_EQ(phonemizer.englishReader.taggerCalls, 0);
    EXPECT_TRUE(phonemizer.englishReader.wordCalls.empty());
    EXPECT_EQ(phonemizer.wordCalls,
              (std::vector<std::pair<std::string, std::string>>{{"Don't", "EN"}, {"stop", "EN"}}));
    EXPECT_EQ(result.units.size(), 2u);
}

TEST_F(KokoroUnitsTest, OtherLanguagesReadNumbersInTheirWords) {
    tokens("21", "fr");
    // French 21 is three words, and each is asked for separately.
    ASSERT_EQ(phonemizer.wordCalls.size(), 3u);
    EXPECT_EQ(phonemizer.wordCalls[0], (std::pair<std::string, std::string>{"vingt", "fr"}));
}

// "@" yields no ids but does not cancel the space owed between the two words. A dash or an
// ideographic full stop does yield a mark, which takes the place of that space.
TEST_F(KokoroUnitsTest, UnknownMarksKeepTheSpaceDue) {
    EXPECT_EQ(tokens("a@b", "en").ids, idsOf({"a", " ", "b"}));
    EXPECT_EQ(tokens("a\u2014b", "en").ids, idsOf({"a", "-", "b"}));
    EXPECT_EQ(tokens("a\u3002b", "en").ids, idsOf({"a", ".", "b"}));
}

TEST_F(KokoroUnitsTest, WordWithoutIdsHasNoUnitButStillWantsASpace) {
    // The capital omega is lower-cased before the lookup, and its reading has no id in the fake's
    // table.
    phonemizer.englishReader.words = {{"\u03C9", "\u03C9"}};
    const KokoroTokens result = tokens("\u03A9 hi", "en");
    EXPECT_EQ(result.ids, idsOf({" ", "hi"}));  // the due space comes once, at the blank
    ASSERT_EQ(result.units.size(), 1u);
    EXPECT_EQ(result.units[0].textRange, (KokoroRange{2, 4}));
}

TEST_F(KokoroUnitsTest, RangesCountUtf16Units) {
    // The emoji counts as two units and the blank as one, so "hi" starts at 3.
    const KokoroTokens result = tokens("\U0001F600 hi", "en");
    ASSERT_EQ(result.units.size(), 1u);
    EXPECT_EQ(result.units[0].textRange, (KokoroRange{3, 5}));
}

TEST_F(KokoroUnitsTest, ChineseIdeographsAreOneUnitEach) {
    phonemizer.chineseReader.syllables = {{"zh\u014Dng", "zong"}, {"w\u00E9n", "wen"}, {"z\u00EC", "zi"}};
    const KokoroTokens result = tokens("\u4E2D\u6587\u5B57", "zh");
    EXPECT_EQ(result.ids, idsOf({"zong", " ", "wen", " ", "zi"}));
    // Each letter is one id here: "zong" fills 1..5, the space sits at 5, "wen" fills 6..9, the
    // next space sits at 9 and "zi" fills 10..12.
    EXPECT_EQ(result.units, (std::vector<KokoroUnit>{{{0, 1}, {1, 5}}, {{1, 2}, {6, 9}}, {{2, 3}, {10, 12}}}));
}

TEST_F(KokoroUnitsTest, ChineseLatinNumbersAndPunctuation) {
    phonemizer.englishReader.words = {{"iphone", "a\u026Af\u0259n"}};
    // The number is written in ideographs, so it is read one character at a time and gives two
    // units, unlike the digits in the next test. The Latin word goes lower-cased to the English
    // reader.
    const KokoroTokens result = tokens("iPhone\uFF0C\u4E94\u5341", "zh");
    EXPECT_EQ(phonemizer.englishReader.wordCalls.at(0).first, "iphone");
    EXPECT_EQ(phonemizer.chineseReader.calls, (std::vector<std::string>{"w\u01D4", "sh\u00ED"}));
    EXPECT_EQ(result.ids, idsOf({"a\u026Af\u0259n", ",", "q", " ", "q"}));
    ASSERT_EQ(result.units.size(), 3u);
    EXPECT_EQ(result.units[0].textRange, (KokoroRange{0, 6}));
}

TEST_F(KokoroUnitsTest, ChineseNumberIsOneUnitReadAsPinyin) {
    phonemizer.chineseReader.syllables = {{"b\u01CEi", "bai"}, {"f\u0113n", "fen"}, {"zh\u012B", "zi"},
                                          {"w\u01D4", "wu"}, {"sh\u00ED", "si"}};
    const KokoroTokens result = tokens("\uFF15\uFF10\uFF05", "zh");
    // The five syllables of the spoken percentage form one piece, spaces included, so the three
    // written characters map to a single unit.
    EXPECT_EQ(result.ids, idsOf({"bai fen zi wu si"}));
    EXPECT_EQ(result.units, (std::vector<KokoroUnit>{{{0, 3}, {1, 1 + idCount("bai fen zi wu si")}}}));
}

TEST_F(KokoroUnitsTest, JapaneseIsReadWithItsNumbersSpelled) {
    phonemizer.japaneseReader.reading = "nijuugo";
    const std::string text = "25%\u3067\u3059";
    const KokoroTokens result = tokens(text, "ja");
    ASSERT_EQ(phonemizer.japaneseReader.calls.size(), 1u);
    // The reader must receive words in place of digits, or the number would be left to the
    // Japanese reader itself.
    EXPECT_EQ(phonemizer.japaneseReader.calls[0].find("25"), std::string::npos);
    EXPECT_NE(phonemizer.japaneseReader.calls[0].find("\u30D1\u30FC\u30BB\u30F3\u30C8"), std::string::npos);
    EXPECT_EQ(result.ids, idsOf({"nijuugo"}));
    // The unit spans the five written characters, not the longer spelled text, and the seven
    // letters of the reading give ids 1..8.
    EXPECT_EQ(result.units, (std::vector<KokoroUnit>{{{0, 5}, {1, 8}}}));

    // A reading without any known symbol leaves just the start and end ids and no unit.
    phonemizer.japaneseReader.reading = "\u30C6";
    const KokoroTokens nothing = tokens(text, "ja");
    EXPECT_EQ(nothing.ids, (std::vector<int>{1, 2}));
    EXPECT_TRUE(nothing.units.empty());
}

// Japanese, read by MeCab word by word, is still one unit over the whole given text, its ids all
// those between the start and the end id; a piece with a carrier sentence after it is read apart
// by the piece reader.
TEST_F(KokoroUnitsTest, JapaneseIsOneUnitOverTheWholeText) {
    ORVIK_REQUIRE_JUDGE(!platform::text::japaneseWordsUnavailable(), "the MeCab dictionary (mecab-ipadic-utf8)");
    // Overriding one accessor puts the real Japanese reader in place while the rest stays fake.
    class WithRealJapanese : public FakePhonemizer {
    public:
        JapanesePhonemizer real;
        JapanesePhonemizer& japanesePhonemizer() override { return real; }
    } reader;
    const std::string carrier = "\u3053\u308C\u304B\u3089\u4E00\u3064\u305A\u3064\u9806\u756A\u306B"
                                "\u898B\u3066\u3044\u304D\u307E\u3057\u3087\u3046\u3002";
    for (const std::string& text : {std::string("\u4ECA\u65E5\u306F\u6674\u308C"),  // 今日は晴れ
                                     std::string("25%\u3067\u3059\u3002"),             // 25%です。
                                     std::string("\u4ECA\u65E5\u306F\u6674\u308C") + carrier}) {
        const KokoroTokens result = KokoroUnits::tokens(text, "ja", reader);
        ASSERT_GT(result.ids.size(), 2u) << text;
        // This is the index of the end id. As the upper bound of a half-open range it leaves that
        // id out of the unit.
        const auto last = static_cast<std::int64_t>(result.ids.size()) - 1;
        EXPECT_EQ(result.units, (std::vector<KokoroUnit>{{{0, platform::text::utf16Length(text)}, {1, last}}})) << text;
    }
}

TEST(KokoroUnitsTables, MarksAndChinesePunctuation) {
    for (const char* mark : {",", ".", "!", "?", ";", ":"}) EXPECT_EQ(KokoroUnits::asciiMark(mark), mark);
    EXPECT_EQ(KokoroUnits::asciiMark("\u2014"), "-");
    EXPECT_EQ(KokoroUnits::asciiMark("-"), "-");
    EXPECT_EQ(KokoroUnits::asciiMark("\""), std::nullopt);
    EXPECT_EQ(ChinesePhonemizer::punctuation("\u3001"), ",");
    EXPECT_EQ(ChinesePhonemizer::punctuation("\u300E"), "\"");
    EXPECT_EQ(ChinesePhonemizer::punctuation("\uFF09"), ")");
    // The Chinese table covers full-width and CJK marks only; an ASCII comma is left to asciiMark.
    EXPECT_EQ(ChinesePhonemizer::punctuation(","), std::nullopt);
    EXPECT_EQ(KokoroUnits::contractions().size(), 34u);
    // An irregular entry: cutting off "n't" would leave "wo", so the expansion has to come from
    // the table.
    EXPECT_EQ(KokoroUnits::contractions().at("won't"), "will not");
}

}  // namespace
}  // namespace tavlen
