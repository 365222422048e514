/*
 * Checks how JapanesePhonemizer turns kana, punctuation and whole texts into phonemes. The kana
 * and punctuation tests compare with literal strings and need no MeCab. The judged tests take the
 * mecab command's word list and pass each pronunciation through kanaPhonemes, so they check word
 * splitting, readings and spacing, while an error in the kana conversion itself would appear on
 * both sides and shows only in the literal tests. The remaining tests fix where blanks fall and
 * which part of the text each word came from.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TavlenKokoro/JapanesePhonemizer.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "platform/text/JapaneseWords.h"
#include "platform/text/tests/JudgeOutput.h"

namespace tavlen {
namespace {

// The do/while (0) makes the two requirements one statement, so a call followed by a semicolon
// also fits under an if without braces.
#define REQUIRE_MECAB()                                                                               \
    do {                                                                                              \
        ORVIK_REQUIRE_TOOL("mecab");                                                                  \
        ORVIK_REQUIRE_JUDGE(!platform::text::japaneseWordsUnavailable(), "the MeCab dictionary (mecab-ipadic-utf8)"); \
    } while (0)

TEST(JapanesePhonemizer, ReadsKana) {
    JapanesePhonemizer japanese;
    // A small kana joins the one before it, so キャ gives "kya" while the full-size pair キア stays
    // "kia". Length comes from ー alone here: the ウ of ショウ is a plain "u". カ followed by U+3099
    // must read like the single character ガ.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\u30AD\u30E3", "kya"},                                   // キャ is one unit
        {"\u30AD\u30A2", "kia"},
        {"\u30AC\u30C3\u30B3\u30A6", "ga\u0294kou"},               // ッ
        {"\u30C8\u30FC\u30AD\u30E7\u30FC", "to\u02D0kyo\u02D0"},   // ー
        {"\u30DB\u30F3", "ho\u0274"},                              // ン
        {"\u30F4\u30A1\u30A4\u30AA\u30EA\u30F3", "vaiori\u0274"},
        {"\u30C6\u30A3\u30FC", "ti\u02D0"},
        {"\u30AF\u30EE", "kwa"},
        {"\u30AB\u3099", "ga"},                                    // combining voicing mark
        {"\u30D2\u309A", "pi"},
        {"\u30B7\u30E7\u30A6", "shou"},
        {"\u3072\u30ADx", "ki"},                                   // outside the tables: dropped
        {"", ""}};
    for (const auto& [kana, expected] : cases) EXPECT_EQ(japanese.kanaPhonemes(kana), expected) << kana;
}

TEST(JapanesePhonemizer, PunctuationAloneGivesItsMarks) {
    JapanesePhonemizer japanese;
    EXPECT_EQ(japanese.phonemize(""), "");
    // The brackets and guillemets become ASCII quotes, the full-width marks their ASCII forms, and
    // ~ and ♪ vanish. No blank is put between marks.
    EXPECT_EQ(japanese.phonemize("\u300C\uFF01\u300D\u3001\uFF1F~\u266A!-\u00AB\u00BB"), "\"!\",?!-\"\"");
}

// The reading the mecab command gives, read the way the phonemizer reads a text: marks between
// words as ASCII, words one blank apart unless a mark or blank stood between them.
std::string judgedReading(const std::string& text, JapanesePhonemizer& japanese) {
    const std::string printed = orviktest::judgeOutput({"mecab"}, text + "\n");
    std::string out;
    bool spaceDue = false;
    std::size_t start = 0;
    for (std::size_t end = printed.find('\n'); end != std::string::npos; end = printed.find('\n', start)) {
        const std::string line = printed.substr(start, end - start);
        start = end + 1;
        const std::size_t tab = line.find('\t');
        // The closing EOS line has no tab and so adds no word.
        if (tab == std::string::npos) continue;
        const std::string surface = line.substr(0, tab);
        // Starting with one empty field keeps features[0] valid even when nothing follows the tab.
        // Empty fields between commas are kept, so later indexes do not shift.
        std::vector<std::string> features(1);
        for (char c : line.substr(tab + 1)) {
            if (c == ',') features.emplace_back();
            else features.back() += c;
        }
        // This feature is 記号, the dictionary's part of speech for symbols. A symbol outside the
        // table adds no text but still cancels the blank that was due.
        if (features[0] == "\u8A18\u53F7") {
            const std::vector<std::pair<std::string, std::string>> marks{
                {"\u3001", ","}, {"\u3002", "."}, {"\uFF01", "!"}, {"\uFF1F", "?"}, {"\u300C", "\""}, {"\u300D", "\""}};
            for (const auto& [mark, ascii] : marks)
                if (surface == mark) out += ascii;
            spaceDue = false;
            continue;
        }
        if (spaceDue) out += ' ';
        // Index 8 is the pronunciation in the IPADIC layout, which gives ワ for the particle は.
        // Words unknown to the dictionary have fewer fields, so their surface is read instead.
        out += japanese.kanaPhonemes(features.size() > 8 ? features[8] : surface);
        spaceDue = true;
    }
    return out;
}

class JapaneseTextJudged : public ::testing::TestWithParam<std::string> {};

TEST_P(JapaneseTextJudged, ReadsAsTheMecabCommandReadsIt) {
    REQUIRE_MECAB();
    JapanesePhonemizer japanese;
    const std::string expected = judgedReading(GetParam(), japanese);
    // Without this check, a mecab run that printed nothing would match a phonemizer that also
    // returned nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(japanese.phonemize(GetParam()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JapaneseTextJudged,
    ::testing::Values("\u4ECA\u65E5\u306F\u826F\u3044\u5929\u6C17\u3067\u3059\u306D\u3001\u6771\u4EAC\u3078\u884C\u304D\u307E\u3059\u3002",
                      "\u79C1\u306F\u30B3\u30FC\u30D2\u30FC\u3092\u98F2\u307F\u307E\u3057\u305F\uFF01",
                      "\u300C\u3053\u3093\u306B\u3061\u306F\u300D\u3068\u5F7C\u5973\u306F\u8A00\u3063\u305F\u3002",
                      "\u3053\u308C\u304B\u3089\u4E00\u3064\u305A\u3064\u9806\u756A\u306B\u898B\u3066\u3044\u304D\u307E\u3057\u3087\u3046\u3002"));

TEST(JapanesePhonemizer, WordsAndGaps) {
    REQUIRE_MECAB();
    JapanesePhonemizer japanese;
    EXPECT_EQ(japanese.phonemize("\u6771\u4EAC"), "to\u02D0kyo\u02D0");
    // 今日は晴れ: one blank between words; after 、 no blank; an emoji is a symbol between words.
    EXPECT_EQ(japanese.phonemize("\u4ECA\u65E5\u3001\u6771\u4EAC"), "kyo\u02D0,to\u02D0kyo\u02D0");
    // The leading emoji leaves no blank at the start, and the closing mark follows its word
    // directly.
    EXPECT_EQ(japanese.phonemize("\U0001F600\u4ECA\u65E5\u306F!"), "kyo\u02D0 wa!");
    // The emoji stands between two words and is dropped, yet it also removes their blank: "kyoː"
    // and "wa" touch.
    EXPECT_EQ(japanese.phonemize("\u4ECA\u65E5\U0001F600\u306F~\u266A"), "kyo\u02D0wa");
}

// Any white space (the ideographic space and line breaks too) parts words with nothing between them.
TEST(JapanesePhonemizer, AnyWhiteSpaceEndsARunOfWords) {
    REQUIRE_MECAB();
    JapanesePhonemizer japanese;
    const std::string joined = "to\u02D0kyo\u02D0o\u02D0saka";
    const std::string apart = "to\u02D0kyo\u02D0 o\u02D0saka";
    // The first six texts differ only in the white space between 東京 and 大阪, and that space never
    // becomes a blank. Written without a gap, the two words do get one.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\u6771\u4EAC \u5927\u962A", joined},      {"\u6771\u4EAC\t\u5927\u962A", joined},
        {"\u6771\u4EAC\u3000\u5927\u962A", joined}, {"\u6771\u4EAC\n\u5927\u962A", joined},
        {"\u6771\u4EAC\r\n\u5927\u962A", joined},  {"\u6771\u4EAC\u2028\u5927\u962A", joined},
        {"\u6771\u4EAC\u5927\u962A", apart}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(japanese.phonemize(text), expected) << text;
}

// The stretches of the reading: each word with its place in the text, and what lies between.
TEST(JapanesePhonemizer, ReadingsKeepEachWordsPlace) {
    REQUIRE_MECAB();
    JapanesePhonemizer japanese;
    using Reading = JapanesePhonemizer::Reading;
    // Ranges count UTF-16 units and exclude their end. The emoji takes units 0 and 1, so 今日 is 2
    // to 4, は is 4 to 5, 、 fills unit 5 and 東京 is 6 to 8.
    const std::string text = "\U0001F600\u4ECA\u65E5\u306F\u3001\u6771\u4EAC";
    EXPECT_EQ(japanese.readings(text),
              (std::vector<Reading>{{"kyo\u02D0", KokoroRange{2, 4}},
                                    {" ", std::nullopt},
                                    {"wa", KokoroRange{4, 5}},
                                    {",", std::nullopt},
                                    {"to\u02D0kyo\u02D0", KokoroRange{6, 8}}}));
    // Joining the stretches must rebuild the phonemize result, so blanks and marks need stretches
    // of their own, without a range.
    std::string joined;
    for (const Reading& r : japanese.readings(text)) joined += r.phonemes;
    EXPECT_EQ(joined, japanese.phonemize(text));
}

}  // namespace
}  // namespace tavlen
