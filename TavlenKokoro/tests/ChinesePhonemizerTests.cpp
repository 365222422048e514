/*
 * Checks the path from Chinese text to phonemes stage by stage: tone splitting, spelling
 * normalisation, single syllables, pinyin strings and finally mixed text. Expected values are
 * mostly written out as code points, so composed and combining forms of the same letter stay
 * distinct. The last test takes its expectation from ICU's uconv instead, and feeds that pinyin
 * back through the phonemizer to compare it with the direct reading. Each test makes its own
 * phonemizer, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TavlenKokoro/ChinesePhonemizer.h"
#include "TavlenKokoro/KokoroCharacters.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "platform/text/tests/JudgeOutput.h"

namespace tavlen {
namespace {

struct SyllableCase {
    std::string pinyin;
    std::string phonemes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SyllableCase. Without it a failing case would be shown as raw bytes of the struct.
void PrintTo(const SyllableCase& c, std::ostream* os) { *os << c.pinyin; }

// Carries the parameter only; there is nothing to set up.
class ChineseSyllables : public ::testing::TestWithParam<SyllableCase> {};

TEST_P(ChineseSyllables, ReadByTheTables) {
    ChinesePhonemizer chinese;
    EXPECT_EQ(chinese.phonemizeSyllable(GetParam().pinyin), GetParam().phonemes);
}

// The tone becomes an arrow: → for the first, ↗ second, ↓ third, ↘ fourth, and none for the
// neutral tone. It goes after the vowel and before a final nasal, so zhōng gives ʈʂʊ→ŋ with the
// arrow ahead of ŋ. A syllable without a vowel takes it at the end, as hǹg does in hŋ↘. With an
// unknown final the tone is lost too: gxǎ gives kxa.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChineseSyllables,
    ::testing::Values(
        SyllableCase{"m\u01CE", "ma\u2193"},                             // mǎ
        SyllableCase{"zh\u014Dng", "\u0288\u0282\u028A\u2192\u014B"},    // zhōng
        SyllableCase{"xi\u00E8", "\u0255je\u2198"},                      // xiè
        SyllableCase{"sh\u00EC", "\u0282\u0268\u2198"},                  // shì
        SyllableCase{"n\u01DA", "ny\u2193"},                             // nǚ
        SyllableCase{"\u00E8r", "\u025A\u2198"},                         // èr
        SyllableCase{"\u00E9r", "\u025A\u2197"},                         // ér
        SyllableCase{"h\u01CEo", "xau\u2193"},                           // hǎo
        SyllableCase{"ji\u01D4", "t\u0255jou\u2193"},                    // jiǔ
        SyllableCase{"j\u016Bn", "t\u0255y\u2192n"},                     // jūn
        SyllableCase{"y\u012Bng", "i\u2192\u014B"},                      // yīng
        SyllableCase{"y\u012B", "i\u2192"},                              // yī
        SyllableCase{"w\u01D2", "wo\u2193"},                             // wǒ
        SyllableCase{"y\u01D2u", "jou\u2193"},                           // yǒu
        SyllableCase{"yu\u00E1n", "\u0265\u025B\u2197n"},                // yuán
        SyllableCase{"l\u00FC\u00E8", "l\u0265e\u2198"},                 // lüè
        SyllableCase{"gu\u00EC", "kwei\u2198"},                          // guì
        SyllableCase{"d\u016Bn", "tw\u0259\u2192n"},                     // dūn
        SyllableCase{"q\u00F9", "t\u0255\u02B0y\u2198"},                 // qù
        SyllableCase{"w\u00E8ng", "w\u0259\u2198\u014B"},                // wèng
        SyllableCase{"de", "t\u0264"},                                   // neutral tone
        SyllableCase{"z\u01D0", "ts\u0268\u2193"},                       // zǐ
        SyllableCase{"r\u00EC", "\u027B\u0268\u2198"},                   // rì
        SyllableCase{"hm", "hm"},
        SyllableCase{"ng", "\u014B"},
        SyllableCase{"h\u0300ng", "h\u014B\u2198"},                      // tone mark on a consonant
        SyllableCase{"ma\u030C", "ma\u2193"},                            // combining caron
        SyllableCase{"M\u01CE", "ma\u2193"},
        SyllableCase{"b", "p"},                                          // initial alone, no tone
        SyllableCase{"gx\u01CE", "kxa"}));                               // unknown final as letters

TEST(ChinesePhonemizer, SplitsTheTone) {
    ChinesePhonemizer chinese;
    // Each result is the bare lower-case syllable and a tone from 1 to 5, where 5 means no mark.
    // With two marks both are removed and the last one counts: mǎà gives "maa" and 4. The dots of
    // ü are part of the letter and survive, so ǘ becomes ü with tone 2; the circumflex of ê is no
    // tone mark either.
    const std::vector<std::pair<std::string, std::pair<std::string, int>>> cases{
        {"n\u01DA", {"n\u00FC", 3}}, {"m\u0101", {"ma", 1}},      {"M\u00C1", {"ma", 2}},
        {"ma", {"ma", 5}},           {"m\u01CE\u00E0", {"maa", 4}}, {"l\u01D8", {"l\u00FC", 2}},
        {"l\u01DC", {"l\u00FC", 4}}, {"l\u01D6", {"l\u00FC", 1}},  {"\u00EA", {"\u00EA", 5}}};
    for (const auto& [syllable, expected] : cases) EXPECT_EQ(chinese.splitTone(syllable), expected) << syllable;
}

TEST(ChinesePhonemizer, NormalizesTheSpelling) {
    ChinesePhonemizer chinese;
    // Short spellings are opened up to their full finals: after an initial, "ui" becomes "uei",
    // "un" becomes "uen" and "iu" becomes "iou". A bare "ui" has no initial and stays as it is.
    // After j, q and x a written u means ü, so "jue" becomes "jüe", whereas "lun" keeps its u.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"lv", "l\u00FC"},     {"yue", "\u00FCe"},  {"yun", "\u00FCn"},   {"ju", "j\u00FC"},
        {"jue", "j\u00FCe"},   {"quan", "q\u00FCan"}, {"xun", "x\u00FCn"}, {"liu", "liou"},
        {"gui", "guei"},       {"dun", "duen"},      {"ui", "ui"},          {"lun", "luen"},
        {"shui", "shuei"},     {"ma", "ma"}};
    for (const auto& [syllable, expected] : cases) EXPECT_EQ(chinese.normalizeSpelling(syllable), expected) << syllable;
}

TEST(ChinesePhonemizer, PinyinSyllablesJoinWithoutSeparator) {
    ChinesePhonemizer chinese;
    EXPECT_EQ(chinese.phonemizePinyin("n\u01D0 h\u01CEo"), "ni\u2193xau\u2193");
    // Blanks, tabs and hyphens all end a syllable, and runs of them or trailing ones add nothing.
    EXPECT_EQ(chinese.phonemizePinyin("x\u012B-\u0101n\t--  "), "\u0255i\u2192a\u2192n");
    EXPECT_EQ(chinese.phonemizePinyin(""), "");
}

TEST(ChinesePhonemizer, ReadsText) {
    ChinesePhonemizer chinese;
    // Neighbouring Han characters are parted by one blank. A Latin run is lower-cased and brings
    // its own leading blank at the start of the text or after white space, but not straight after
    // a Han character. That is why 你, a line break and abc give two blanks, while 我爱abc gives none
    // before abc.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\u4F60\u597D", "ni\u2193 xau\u2193"},                       // 你好
        {"\u6211\u7231abc", "wo\u2193 ai\u2198abc"},                  // 我爱abc
        {"ABC\u6211", " abc wo\u2193"},
        {"\u4F60\uFF0C\u597D\u3002", "ni\u2193,xau\u2193."},          // ， and 。 kept
        {"\u4F60,\u597D.", "ni\u2193xau\u2193"},                      // ASCII marks dropped
        {"\u4F60 \u597D", "ni\u2193 xau\u2193"},
        {"123\u4E00", "i\u2192"},                                     // digits dropped, 一
        {"\u3042\u00E9\u4E00", "i\u2192"},                            // kana and é dropped
        {"\u300A\u4E2D\u300B", "\"\u0288\u0282\u028A\u2192\u014B\""},
        // A line break is white space, a blank like a space.
        {"\u4F60\nabc", "ni\u2193  abc"},                            // 你, a line break, abc
        {"abc\ndef", " abc  def"},
        {"\u4F60\n", "ni\u2193 "},
        {"\u4F60\r\n\u597D", "ni\u2193 xau\u2193"},
        {"\u4F60\t\u3000abc", "ni\u2193  abc"},                    // a blank, then the Latin run's own
        {"", ""}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(chinese.phonemize(text), expected) << text;
}

// Every Han character reads as the syllable ICU's own command romanises it to.
TEST(ChinesePhonemizer, CharactersReadAsUconvRomanisesThem) {
    ORVIK_REQUIRE_TOOL("uconv");
    const std::string text =
        "\u6211\u4EEC\u63A5\u4E0B\u6765\u4E00\u6B65\u4E00\u6B65\u5730\u6162\u6162\u770B\u8FD9\u5C31\u662F"
        "\u4ECA\u5929\u60F3\u548C\u5927\u5BB6\u5206\u4EAB\u7684\u5185\u5BB9\u5973\u513F\u8D70\u5B66\u7EFF"
        "\u786E\u56E0\u4E3A\u5440\u55EF";
    std::string lines;
    // One character per line keeps the romanised syllables apart and in step with the input.
    for (const kokoro::Character& c : kokoro::characters(text)) lines += std::string(c.text) + "\n";
    const std::string romanised = orviktest::judgeOutput({"uconv", "-x", "Han-Latin"}, lines);
    ChinesePhonemizer chinese;
    std::string expected;
    std::size_t start = 0;
    // Takes the lines that end in a newline; start moves past each one before the next search.
    // Syllables are joined with one blank, as phonemize does between Han characters.
    for (std::size_t at = romanised.find('\n'); at != std::string::npos; at = romanised.find('\n', start)) {
        if (!expected.empty()) expected += ' ';
        expected += chinese.phonemizePinyin(romanised.substr(start, at - start));
        start = at + 1;
    }
    // Guards against a comparison of two empty strings, which would pass without testing a thing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(chinese.phonemize(text), expected);
}

}  // namespace
}  // namespace tavlen
