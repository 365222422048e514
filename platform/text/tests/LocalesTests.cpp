// Likely subtags of locale identifiers and the character properties text rules test.
#include <gtest/gtest.h>

#include "platform/text/CharacterProperties.h"
#include "platform/text/Locales.h"

using namespace platform::text;

// An id may separate its subtags with a hyphen or an underscore. Subtags it gives are kept and
// decide the rest: zh-TW gets Hant from its region, while zh_CN gets Hans.
TEST(TextLocales, MaximizedLocaleFillsScriptAndRegion) {
    struct Case { const char* id; const char* language; const char* script; const char* region; };
    for (const auto& c : std::vector<Case>{{"en", "en", "Latn", "US"}, {"zh-TW", "zh", "Hant", "TW"},
                                           {"zh_CN", "zh", "Hans", "CN"}, {"ja", "ja", "Jpan", "JP"},
                                           {"sr-Latn", "sr", "Latn", "RS"}}) {
        // The assertion below ends the test on an empty result, before the m-> reads that need a
        // value.
        const auto m = maximizedLocale(c.id);
        ASSERT_TRUE(m) << c.id;
        EXPECT_EQ(m->language, c.language) << c.id;
        EXPECT_EQ(m->script, c.script) << c.id;
        EXPECT_EQ(m->region, c.region) << c.id;
    }
    // Without a usable language there is no result at all, not a default locale.
    EXPECT_FALSE(maximizedLocale(""));
    EXPECT_FALSE(maximizedLocale("!!"));
}

TEST(TextCharacterProperties, CategoriesAndAlphabetic) {
    EXPECT_TRUE(isLetterOrMark(U'a'));
    EXPECT_TRUE(isLetterOrMark(U'\u0301'));  // combining acute accent
    EXPECT_FALSE(isLetterOrMark(U'7'));
    EXPECT_TRUE(isLetterMarkOrNumber(U'7'));
    // A letter number, not a decimal digit, so the number part reaches beyond 0 to 9 and their
    // like.
    EXPECT_TRUE(isLetterMarkOrNumber(U'\u2163'));  // Roman numeral four
    EXPECT_FALSE(isLetterMarkOrNumber(U','));
    EXPECT_TRUE(isAlphabetic(U'中'));
    EXPECT_FALSE(isAlphabetic(U'7'));
    EXPECT_FALSE(isAlphabetic(U'\u3002'));  // ideographic full stop
}

// A subtag goes only if the remaining ones imply it. BR follows from pt but PT does not, so pt-PT
// stays whole; sr alone means Cyrillic, so sr-Latn keeps its script; in zh-Hant-TW the region
// already implies Hant, so the script goes and TW stays.
TEST(TextLocales, MinimalTagsDropWhatIsLikely) {
    struct Case { const char* id; const char* minimal; };
    for (const auto& c : std::vector<Case>{
             {"es-Latn-ES", "es"},  // a language list's full expansion
             {"es", "es"},
             {"es_ES", "es"},
             {"pt-BR", "pt"},
             {"pt-Latn-BR", "pt"},
             {"pt-PT", "pt-PT"},
             {"pt-Latn-PT", "pt-PT"},  // not the likely region
             {"ca-Latn-ES", "ca"},
             {"en-US", "en"},
             {"sr-Latn", "sr-Latn"},
             {"zh-Hant-TW", "zh-TW"},
             {"zh-Hans", "zh"}})
        EXPECT_EQ(minimalLanguageTag(c.id), c.minimal) << c.id;
}
