/*
 * Checks how the source window of a newly added clip is chosen, for media with a known duration
 * and for still images. Small overshoots are snapped to the source's edge, and larger errors are
 * refused with the allowed range. Refusals are checked twice: as a sentence to read and as
 * structured details naming the parameter, the batch and the entry.
 */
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
        // Null means the window must be accepted. When it is set, start and length are fillers
        // that are not compared.
        const char* refusal;   // the invalid_parameter refusal
        const char* parameter = nullptr;
    };
    // A window needs at least 0.1 s. On a 10 s source the latest start is therefore 9.9, and an in
    // at 2 needs an out of 2.1 or later. A 0.05 s source leaves an empty range, 0.1 to 0.05, so
    // that message suggests no value.
    const Case cases[] = {
        {"the whole source", std::nullopt, std::nullopt, 10, 0, 10, nullptr},
        {"an in just before 0 starts at 0", -0.03, std::nullopt, 10, 0, 10, nullptr},
        {"an out just past the end is the end", 2, 10.04, 10, 2, 8, nullptr},
        {"an in at the end", 10, std::nullopt, 10, 0, 0, "clips[3]: source_in must be 0.0 to 9.9; requested 10.0. Use 9.9. Nothing was applied. Nothing in this batch was applied.", "source_in"},
        {"an out before in + 0.1", 2, 2.05, 10, 0, 0, "clips[3]: source_out must be 2.1 to 10.0; requested 2.05. Use 2.1. Nothing was applied. Nothing in this batch was applied.", "source_out"},
        {"a source too short", std::nullopt, std::nullopt, 0.05, 0, 0, "clips[3]: source_out must be 0.1 to 0.05; requested 0.05. No valid source window remains; use a longer source "
         "or an earlier source_in. Nothing was applied. Nothing in this batch was applied.", "source_out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditClip clip = makeClip(0, 1);
        try {
            AITimelineTools::applySourceWindow(clip, c.in, c.out, 3, c.duration);
            // Reached only if nothing was thrown, so a case that expected a refusal fails here.
            ASSERT_EQ(c.refusal, nullptr);
            EXPECT_NEAR(clip.sourceStart, c.start, 1e-12);
            // The tolerance is tight enough to prove real snapping: 10.04 must become 10 and give
            // 8 s, not 8.04 s.
            EXPECT_NEAR(clip.sourceDuration, c.length, 1e-12);
        } catch (const AIToolError& error) {
            ASSERT_NE(c.refusal, nullptr) << error.message();
            EXPECT_EQ(error.message(), c.refusal);
            // Stops here if there are no details, because the checks below dereference them.
            ASSERT_TRUE(error.details);
            EXPECT_EQ(*error.details->stringMember("status"), "invalid_parameter");
            // The parameter as the entry names it, the entry by its batch and index.
            EXPECT_EQ(*error.details->stringMember("parameter"), c.parameter);
            EXPECT_EQ(*error.details->stringMember("batch"), "clips");
            EXPECT_EQ((*error.details)["index"]->intValue(), 3);
        }
    }
}

TEST(AIAddClipsWindow, ImagesLastFiveSecondsUpToSixty) {
    struct Case {
        std::optional<double> out;
        std::optional<double> length;  // none: refused
    };
    // An image has no length of its own, so 5 s is the default. Both limits, 0.1 and 60, are
    // allowed; 0.05 and 90 fall outside and are refused, not clamped.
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
                // A result of 0 means the message begins with this text. Only the start and the
                // end are compared, since the part between them depends on the requested value.
                EXPECT_EQ(error.message().rfind("clips[0]: source_out must be 0.1 to 60.0; requested ", 0), 0u)
                    << error.message();
                EXPECT_TRUE(error.message().ends_with(" Nothing was applied. Nothing in this batch was applied."));
                ASSERT_TRUE(error.details);
                EXPECT_EQ(*error.details->stringMember("parameter"), "source_out");
                EXPECT_EQ(*error.details->stringMember("batch"), "clips");
            }
        }
    }
}
