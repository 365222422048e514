// Matching names without regard to case and accents.
#include <gtest/gtest.h>

#include "platform/text/Folding.h"

using namespace platform::text;

TEST(TextFolding, CaseAndAccentsAreIgnoredButLettersAreNot) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    for (const Case& c : std::vector<Case>{
             {"Café Racer", "cafe racer", true},
             {"Cafe\xCC\x81", "CAFÉ", true},  // decomposed and precomposed accents alike
             {"Straße", "STRASSE", true},
             {"Ñandú", "nandu", true},
             {"纪录片", "纪录片", true},
             {"Documentary", "Documentery", false},
             {"ø", "o", false},  // a letter of its own, not an o with a mark
             {"", "", true},
         })
        EXPECT_EQ(equalIgnoringCaseAndDiacritics(c.a, c.b), c.equal) << c.a << " / " << c.b;
}
