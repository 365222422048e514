#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/tests/JudgeRequirement.h"
#include "platform/text/JapaneseWords.h"
#include "platform/text/Transliterate.h"
#include "platform/text/Utf16.h"
#include "platform/text/tests/JudgeOutput.h"

namespace platform::text {
namespace {

// One word as the mecab command prints it: its surface and its katakana reading (the
// pronunciation field, else the reading field, else nothing).
struct JudgedWord {
    std::string surface;
    std::string reading;
    bool operator==(const JudgedWord&) const = default;
};

void PrintTo(const JudgedWord& w, std::ostream* os) { *os << w.surface << "/" << w.reading; }

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == at) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// The mecab command's words of a one-line text, its punctuation and symbols (記号) left out as
// they lie between words.
std::vector<JudgedWord> mecabWords(const std::string& text) {
    std::vector<JudgedWord> out;
    for (const std::string& line : split(orviktest::judgeOutput({"mecab"}, text + "\n"), '\n')) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::vector<std::string> features = split(line.substr(tab + 1), ',');
        if (features[0] == "\u8A18\u53F7") continue;
        std::string reading;
        if (features.size() > 8 && features[8] != "*") reading = features[8];
        else if (features.size() > 7 && features[7] != "*") reading = features[7];
        out.push_back({line.substr(0, tab), reading});
    }
    return out;
}

std::vector<JudgedWord> ourWords(const std::string& text) {
    std::vector<JudgedWord> out;
    for (const JapaneseWord& word : japaneseWords(text))
        out.push_back({utf16Substring(text, word.start, word.end - word.start).value_or("?"), word.reading});
    return out;
}

#define REQUIRE_MECAB()                                                                          \
    do {                                                                                         \
        ORVIK_REQUIRE_TOOL("mecab");                                                             \
        ORVIK_REQUIRE_JUDGE(!japaneseWordsUnavailable(), "the MeCab dictionary (mecab-ipadic-utf8)"); \
    } while (0)

class JapaneseWordsJudged : public ::testing::TestWithParam<std::string> {};

// Words, their places and their readings are the analyser's, as its own command line gives them.
TEST_P(JapaneseWordsJudged, AgreeWithTheMecabCommand) {
    REQUIRE_MECAB();
    const std::vector<JudgedWord> judged = mecabWords(GetParam());
    ASSERT_FALSE(judged.empty());
    EXPECT_EQ(ourWords(GetParam()), judged);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JapaneseWordsJudged,
    ::testing::Values("\u4ECA\u65E5\u306F\u826F\u3044\u5929\u6C17\u3067\u3059\u306D\u3001\u6771\u4EAC\u3078\u884C\u304D\u307E\u3059\u3002",
                      "\u79C1\u306F\u30B3\u30FC\u30D2\u30FC\u3092\u98F2\u307F\u307E\u3057\u305F\uFF01",
                      "\u5B66\u6821\u3067\u65B0\u3057\u3044\u53CB\u9054\u304C\u3067\u304D\u305F",
                      "\u300C\u3053\u3093\u306B\u3061\u306F\u300D\u3068\u5F7C\u5973\u306F\u8A00\u3063\u305F"));

// The Latin transcription is the reading in Latin letters: ICU's own command turns it back into
// the same katakana.
TEST(JapaneseWords, LatinTranscriptionsReadBackAsTheReading) {
    REQUIRE_MECAB();
    ORVIK_REQUIRE_TOOL("uconv");
    const std::string text = "\u4ECA\u65E5\u306F\u6771\u4EAC\u3067\u5B66\u6821\u306E\u53CB\u9054\u3068\u30B3\u30FC\u30D2\u30FC\u3092\u98F2\u3093\u3060";
    std::string latin;
    std::string readings;
    for (const JapaneseWord& word : japaneseWords(text)) {
        ASSERT_TRUE(word.latin.has_value()) << word.reading;
        latin += *word.latin + "\n";
        readings += word.reading + "\n";
    }
    EXPECT_EQ(orviktest::judgeOutput({"uconv", "-x", "Latin-Katakana"}, latin), readings);
}

TEST(JapaneseWords, PlacesAreUtf16OffsetsOfTheGivenText) {
    REQUIRE_MECAB();
    // An emoji is two UTF-16 units and no word; an ill-formed byte is one unit.
    const std::string text = "\U0001F600\u4ECA\u65E5\xFF\u306F";
    const std::vector<JapaneseWord> words = japaneseWords(text);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.front().start, 2);
    EXPECT_EQ(words.front().end, 4);
    EXPECT_EQ(words.front().reading, "\u30AD\u30E7\u30FC");
    EXPECT_EQ(words.back().start, 5);
    EXPECT_EQ(words.back().end, 6);
    // Line breaks and a NUL lie between words like blanks.
    const std::string lines = std::string("\u4ECA\u65E5\r\n\u6771\u4EAC") + '\0' + "\u306F";
    const std::vector<JapaneseWord> broken = japaneseWords(lines);
    ASSERT_EQ(broken.size(), 3u);
    EXPECT_EQ((std::vector<std::int64_t>{broken[0].start, broken[1].start, broken[1].end, broken[2].start}),
              (std::vector<std::int64_t>{0, 4, 6, 7}));
    EXPECT_TRUE(japaneseWords("").empty());
    EXPECT_TRUE(japaneseWords("\u3001\u3002\uFF01  ").empty());
}

TEST(JapaneseWords, WordsWithoutADictionaryReading) {
    REQUIRE_MECAB();
    // Kana read as written, Latin words are their own transcription, digits have none.
    for (const JapaneseWord& word : japaneseWords("iPhone 25")) {
        const std::string surface = *utf16Substring("iPhone 25", word.start, word.end - word.start);
        if (surface == "iPhone") {
            EXPECT_EQ(word.latin, "iPhone");
        } else if (surface == "25") {
            EXPECT_EQ(word.latin, std::nullopt);
        }
    }
    const std::vector<JapaneseWord> kana = japaneseWords("\u30DD\u30B1\u30E2\u30F3\u30AC\u30C3\u30C8\u30A6\u30A3\u30C3\u30AF");
    ASSERT_FALSE(kana.empty());
    for (const JapaneseWord& word : kana) EXPECT_FALSE(word.reading.empty());
}

// A text longer than the analyser takes at once is read in stretches whose places still count
// from the start of the whole text.
TEST(JapaneseWords, LongTextsKeepTheirPlaces) {
    REQUIRE_MECAB();
    const std::string sentence = "\u4ECA\u65E5\u306F\u826F\u3044\u5929\u6C17\u3067\u3059\u3002";
    const std::vector<JapaneseWord> once = japaneseWords(sentence);
    const std::size_t perSentence = once.size();
    std::string text;
    for (int k = 0; k < 2000; ++k) text += sentence;
    const std::vector<JapaneseWord> words = japaneseWords(text);
    ASSERT_EQ(words.size(), perSentence * 2000);
    const std::int64_t sentenceLength = utf16Length(sentence);
    for (std::size_t k = 0; k < words.size(); ++k) {
        const JapaneseWord& expected = once[k % perSentence];
        const std::int64_t shift = sentenceLength * static_cast<std::int64_t>(k / perSentence);
        ASSERT_EQ(words[k].start, expected.start + shift) << k;
        ASSERT_EQ(words[k].end, expected.end + shift) << k;
        ASSERT_EQ(words[k].reading, expected.reading) << k;
    }
}

}  // namespace
}  // namespace platform::text
