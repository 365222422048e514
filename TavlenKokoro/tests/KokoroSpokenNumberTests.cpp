/*
 * Checks how KokoroTextSegment turns written numbers into words and Han text into pinyin
 * syllables. Expected words are either fixed strings or asked of ICU through icuWords, so the
 * percent cases only have to hold the wording around the number. Later tests cover text that has
 * no words, very large values and numbers inside a sentence. The tests share no state.
 */
#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <string>

#include "TavlenKokoro/KokoroTextSegment.h"

namespace tavlen {
namespace {

// ICU's own spell-out of a number in a locale: the judge of the words.
std::string icuWords(double value, const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RuleBasedNumberFormat format(icu::URBNF_SPELLOUT, icu::Locale(locale), status);
    // EXPECT is used because ASSERT returns without a value, which a function returning a string
    // does not allow. After a failed status the code runs on.
    EXPECT_TRUE(U_SUCCESS(status)) << locale;
    icu::UnicodeString words;
    format.format(value, words);
    std::string out;
    words.toUTF8String(out);
    return out;
}

TEST(KokoroSpokenNumber, EnglishPriceIsSpelledInWords) {
    EXPECT_EQ(KokoroTextSegment::spokenNumber("1,299.99", "en"),
              "one thousand two hundred ninety-nine point nine nine");
    EXPECT_EQ(KokoroTextSegment::spokenNumber("1,299.99", "en"), icuWords(1299.99, "en_US"));
}

TEST(KokoroSpokenNumber, FullWidthChinesePercent) {
    EXPECT_EQ(KokoroTextSegment::spokenNumber("\uFF15\uFF10\uFF05", "zh"), "\u767E\u5206\u4E4B\u4E94\u5341");
}

// The percent wording stands before the ICU words in the Chinese row and after them in the others.
struct PercentCase {
    const char* language;
    const char* locale;
    std::string before;
    std::string after;
};

class PercentWording : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentWording, WrapsTheLocaleWords) {
    const PercentCase& c = GetParam();
    EXPECT_EQ(KokoroTextSegment::spokenNumber("25%", c.language), c.before + icuWords(25, c.locale) + c.after);
}

// Both "de" and "EN" expect English words, so an unlisted code and a capitalised one end the same
// way. The code is also the test name and must be unique in the suite.
INSTANTIATE_TEST_SUITE_P(
    Languages, PercentWording,
    ::testing::Values(PercentCase{"zh", "zh_CN", "\u767E\u5206\u4E4B", ""},
                      PercentCase{"ja", "ja_JP", "", "\u30D1\u30FC\u30BB\u30F3\u30C8"},
                      PercentCase{"fr", "fr_FR", "", " pour cent"},
                      PercentCase{"es", "es_ES", "", " por ciento"},
                      PercentCase{"pt", "pt_BR", "", " por cento"},
                      PercentCase{"it", "it_IT", "", " per cento"},
                      PercentCase{"hi", "hi_IN", "", " percent"},
                      PercentCase{"en", "en_US", "", " percent"},
                      PercentCase{"de", "en_US", "", " percent"},
                      PercentCase{"EN", "en_US", "", " percent"}),
    [](const auto& info) { return std::string(info.param.language); });

TEST(KokoroSpokenNumber, HindiUsesItsOwnWords) {
    const std::string words = KokoroTextSegment::spokenNumber("25%", "hi");
    EXPECT_EQ(words, icuWords(25, "hi_IN") + " percent");
    // Had ICU itself fallen back to English for hi_IN, the check above would still pass; this one
    // would not.
    EXPECT_NE(words, "twenty-five percent");
}

// The comma is dropped in French too, so "3,5" is spoken as 35.
TEST(KokoroSpokenNumber, DecimalCommaReadsAsThousands) {
    EXPECT_EQ(KokoroTextSegment::spokenNumber("3,5", "fr"), icuWords(35, "fr_FR"));
}

TEST(KokoroSpokenNumber, WhatDoesNotParseIsKeptAsWritten) {
    for (const char* text : {"1.2.3", "12ab", "", "%", "\uFF11\uFF0E\uFF12\uFF0E\uFF13"})
        EXPECT_EQ(KokoroTextSegment::spokenNumber(text, "en"), text) << text;
}

TEST(KokoroSpokenNumber, NumbersBeyondDoublesStayDigits) {
    // Digits too many for a finite number have no words: the digits themselves are read.
    const std::string huge(400, '9');
    EXPECT_EQ(KokoroTextSegment::spokenNumber(huge, "en"), huge);
}

// This is 2^53 + 1, the first positive whole number a double cannot hold. Taken through a double
// it would end in 992.
TEST(KokoroSpokenNumber, LargeIntegersAreExact) {
    EXPECT_EQ(KokoroTextSegment::spokenNumber("9,007,199,254,740,993", "en"),
              "nine quadrillion seven trillion one hundred ninety-nine billion two hundred fifty-four "
              "million seven hundred forty thousand nine hundred ninety-three");
}

TEST(KokoroSpellingNumbers, JapaneseNumbersAreSpelledInPlace) {
    EXPECT_EQ(KokoroTextSegment::spellingNumbers("\u5024\u6BB5\u306F25%\u3067\u3059", "ja"),
              "\u5024\u6BB5\u306F" + icuWords(25, "ja_JP") + "\u30D1\u30FC\u30BB\u30F3\u30C8\u3067\u3059");
    // No digit follows the comma, so it stays outside the number and is kept.
    EXPECT_EQ(KokoroTextSegment::spellingNumbers("a 1, b", "en"), "a one, b");
    EXPECT_EQ(KokoroTextSegment::spellingNumbers("\u3053\u3093\u306B\u3061\u306F", "ja"),
              "\u3053\u3093\u306B\u3061\u306F");
    EXPECT_EQ(KokoroTextSegment::spellingNumbers("", "ja"), "");
}

TEST(KokoroPinyin, SyllablesWithToneMarks) {
    EXPECT_EQ(KokoroTextSegment::pinyinSyllables("\u4E2D\u6587"),
              (std::vector<std::string>{"zh\u014Dng", "w\u00E9n"}));
    EXPECT_TRUE(KokoroTextSegment::pinyinSyllables("").empty());
    EXPECT_TRUE(KokoroTextSegment::pinyinSyllables("\u3002 , ").empty());
}

}  // namespace
}  // namespace tavlen
