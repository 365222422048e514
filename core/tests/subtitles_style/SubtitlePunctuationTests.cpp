/*
 * Tables for stripping punctuation from subtitle text and for recognizing acronyms by their dots.
 * Stripping removes commas and full stops but keeps marks inside numbers, acronyms and file names,
 * so the tables pair each kind of removal with look-alikes that must survive.
 */
#include <gtest/gtest.h>

#include "core/subtitles/SubtitlePunctuation.h"

using namespace tavlen;

TEST(SubtitlePunctuation, StripTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Three dots become one ellipsis while two vanish. A full-width comma leaves a space so the
    // phrases stay apart; 、 stays between words and goes at the end.
    const Case cases[] = {
        {"Hello, world.", "Hello world"},
        {"Wait...", "Wait…"},
        {"Wait..", "Wait"},
        {"It costs 3.50, right?", "It costs 3.50 right?"},
        {"We met at 10:30; then 1,000 people came.", "We met at 10:30 then 1,000 people came"},
        {"The U.S. team won.", "The U.S. team won"},
        {"Mr. Smith", "Mr Smith"},
        {"e.g., this", "e.g. this"},
        {"Open file.txt now.", "Open file.txt now"},
        {"你好，世界。", "你好 世界"},
        {"我、你", "我、你"},
        {"我、", "我"},
        {"他说：“你好。”", "他说 “你好”"},
        {"时间是１０：３０。", "时间是１０：３０"},
        {"Version 2.", "Version 2"},
        {"one\n,.;\ntwo", "one\ntwo"},
        {"Really ？", "Really？"},
        {"So (well, maybe) yes", "So (well maybe) yes"},
        {"a,\tb", "a b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SubtitlePunctuation::strip(c.in), c.out) << c.in;
}

TEST(SubtitlePunctuation, AcronymTable) {
    for (const char* yes : {"U.S.", "e.g.", "Ph.D.", "U.S.A.", "  U.S.,  ", "U.S.\u201D"})
        EXPECT_TRUE(SubtitlePunctuation::isAcronym(yes)) << yes;
    for (const char* no : {"(U.S.)", "etc.", "3.5.", "...", "U.S", "Dr.", "", "ABC.D."})
        EXPECT_FALSE(SubtitlePunctuation::isAcronym(no)) << no;
}
