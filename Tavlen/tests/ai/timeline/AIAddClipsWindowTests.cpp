#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/timeline/AITimelineTools.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

TEST(AIAddClipsWindow, MediaWindowSnapsAndRefuses) {
    struct Case {
        const char* name;
        std::optional<double> in, out;
        double duration;
        double start, length;  // the window taken, or
        const char* refusal;   // the start of the refusal
    };
    const Case cases[] = {
        {"the whole source", std::nullopt, std::nullopt, 10, 0, 10, nullptr},
        {"an in just before 0 starts at 0", -0.03, std::nullopt, 10, 0, 10, nullptr},
        {"an out just past the end is the end", 2, 10.04, 10, 2, 8, nullptr},
        {"an in at the end", 10, std::nullopt, 10, 0, 0, "clips[3]: source_in 10.0 is out of range (minimum 0.0, maximum 9.9)"},
        {"an out before in + 0.1", 2, 2.05, 10, 0, 0, "clips[3]: source_out 2.05 is out of range (minimum 2.1, maximum 10.0)"},
        {"a source too short", std::nullopt, std::nullopt, 0.05, 0, 0, "clips[3]: source_out 0.05 is out of range (minimum 0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditClip clip = makeClip(0, 1);
        try {
            AITimelineTools::applySourceWindow(clip, c.in, c.out, 3, c.duration);
            ASSERT_EQ(c.refusal, nullptr);
            EXPECT_NEAR(clip.sourceStart, c.start, 1e-12);
            EXPECT_NEAR(clip.sourceDuration, c.length, 1e-12);
        } catch (const AIToolError& error) {
            ASSERT_NE(c.refusal, nullptr) << error.message();
            EXPECT_EQ(error.message().rfind(c.refusal, 0), 0u) << error.message();
            EXPECT_NE(error.message().find("Nothing in this batch was applied."), std::string::npos);
        }
    }
}

TEST(AIAddClipsWindow, ImagesLastFiveSecondsUpToSixty) {
    struct Case {
        std::optional<double> out;
        std::optional<double> length;  // none: refused
    };
    const Case cases[] = {{std::nullopt, 5}, {2.5, 2.5}, {0.1, 0.1}, {60, 60}, {0.05, std::nullopt}, {90, std::nullopt}};
    for (const Case& c : cases) {
        EditClip clip = makeClip(0, 1);
        if (c.length) {
            AITimelineTools::applyImageWindow(clip, std::nullopt, c.out, 0);
            EXPECT_DOUBLE_EQ(clip.sourceDuration, *c.length);
        } else {
            try {
                AITimelineTools::applyImageWindow(clip, std::nullopt, c.out, 0);
                ADD_FAILURE() << *c.out;
            } catch (const AIToolError& error) {
                EXPECT_EQ(error.message().rfind("clips[0]: source_out", 0), 0u) << error.message();
                EXPECT_NE(error.message().find("minimum 0.1, maximum 60.0"), std::string::npos) << error.message();
            }
        }
    }
}
