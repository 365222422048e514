/*
 * Tests which stretch of a source file is picked for upscaling and which clips that stretch
 * serves. Uses are collected from the timeline in seconds of the original file, one of them or the
 * whole file is chosen, and a chosen use gets a handle on each side. The handles are fitted to the
 * file, to frame boundaries and to an optional maximum length, and the clips whose uses lie inside
 * the result are then listed as covered.
 */
#include "model/rules/UpscaleRange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavlen;

namespace {

// Dereferences the parse result unchecked, so the text has to be a valid id.
platform::Uuid idOf(const char* text) { return *platform::Uuid::fromString(text); }

// The ids sort as kA, kB, kC by text, which gives the tie between equally long uses a known
// winner.
const platform::Uuid kA = idOf("AAAAAAAA-0000-4000-8000-000000000000");
const platform::Uuid kB = idOf("BBBBBBBB-0000-4000-8000-000000000000");
const platform::Uuid kC = idOf("CCCCCCCC-0000-4000-8000-000000000000");

using Choice = UpscaleRangeChoice;

}  // namespace

TEST(UpscaleRange, AUseGetsHandlesSnappedToFramesAndKeptInsideTheFileAndTheLimit) {
    struct Case {
        const char* name;
        double from, length;        // the use
        double fileDuration, fps;
        // Empty means no limit. A limit shortens the handles but never the use itself.
        std::optional<double> max;
        double start, end;
    } cases[] = {
        {"1 s handles without a limit", 10, 5, 60, 30, std::nullopt, 9, 16},
        {"a 6 s limit leaves 0.5 s a side", 10, 5, 60, 30, 6.0, 9.5, 15.5},
        {"the file's start cuts the handle", 0.3, 2, 60, 30, std::nullopt, 0, 3.3},
        {"the file's end cuts the handle", 55, 4.8, 60, 30, std::nullopt, 54, 60},
        {"a use longer than the limit keeps all of itself", 10, 8, 60, 30, 6.0, 10, 18},
        {"snapped to the 25 fps frame at or before 9.01 s", 10.01, 5, 60, 25, std::nullopt, 9.0, 16.04},
        {"an unknown frame rate snaps to 1/24 s", 10.01, 5, 60, 0, std::nullopt, 9.0, 16.041666666667},
        {"handles given up a frame at a time, start side first", 10.01, 5, 60, 25, 5.2, 9.92, 15.12},
        {"a limit of the use's length leaves no handle", 10, 5, 60, 24, 5.0, 10, 15},
        {"a 100,000 fps file snaps to its own frames", 10.000015, 5, 60, 100000, std::nullopt, 9.00001, 16.00002},
        {"and gives up its handles a frame at a time", 10.000015, 5, 60, 100000, 5.5, 9.75002, 15.25002},
    };
    // Starts snap down and ends up, so the use stays inside. For a 5.2 s limit at 25 fps the 0.2 s
    // to spare gives 0.1 s a side, 9.91 to 15.11, which snaps to 9.88 and 15.12. That is 5.24 s,
    // one frame too long, so the start moves up a frame to 9.92.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<UpscaleUse> uses{{kA, c.from, c.length}};
        const UpscaleRange r = UpscaleRange::make(Choice::thisClip, kA, uses, c.fileDuration, c.fps, c.max);
        EXPECT_NEAR(r.start, c.start, 1e-6);
        EXPECT_NEAR(r.end, c.end, 1e-6);
        EXPECT_EQ(r.chosen, uses[0]);
        EXPECT_EQ(r.coveredClipIDs, std::vector<platform::Uuid>{kA});
        // A use that is itself longer than the limit is exempt: 8 s against a limit of 6 s stays 8
        // s.
        if (c.max && c.length <= *c.max) {
            EXPECT_LE(r.duration(), *c.max + 1e-6);
        }
    }
}

TEST(UpscaleRange, OtherUsesAreCoveredWithin1Over24Second) {
    // The use from 10 s to 15 s gets 9 s to 16 s.
    struct Case {
        const char* name;
        double from, length;
        bool covered;
    } cases[] = {
        {"0.03 s before the start", 8.97, 2, true},
        {"0.03 s past the end", 14.03, 2, true},
        {"0.05 s before the start", 8.95, 2, false},
        {"0.05 s past the end", 14.05, 2, false},
        {"wholly inside", 11, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One frame at 24 fps is about 0.0417 s, so a use reaching 0.03 s outside 9 to 16 still
        // counts as covered and one reaching 0.05 s does not.
        const std::vector<UpscaleUse> uses{{kA, 10, 5}, {kB, c.from, c.length}};
        const UpscaleRange r = UpscaleRange::make(Choice::thisClip, kA, uses, 60, 30, std::nullopt);
        const std::vector<platform::Uuid> expected =
            c.covered ? std::vector<platform::Uuid>{kA, kB} : std::vector<platform::Uuid>{kA};
        EXPECT_EQ(r.coveredClipIDs, expected);
    }
}

TEST(UpscaleRange, TheChoicePicksTheUseOrTheWholeFile) {
    // The list is deliberately not in id order, as covered ids must come back in the order of the
    // uses.
    const std::vector<UpscaleUse> uses{{kB, 10, 2}, {kA, 30, 6}, {kC, 31, 1}};
    struct Case {
        const char* name;
        Choice choice;
        platform::Uuid clip;
        std::vector<UpscaleUse> uses;
        UpscaleRange expected;
    } cases[] = {
        {"this clip", Choice::thisClip, kB, uses, {9, 13, {kB}, uses[0]}},
        {"the longest use", Choice::longestUse, kB, uses, {29, 37, {kA, kC}, uses[1]}},
        {"the whole file, whatever the limit", Choice::wholeFile, kB, uses, {0, 40, {kB, kA, kC}, std::nullopt}},
        {"a clip without a use takes the whole file", Choice::thisClip, platform::Uuid::random(), uses,
         {0, 40, {kB, kA, kC}, std::nullopt}},
        {"the longest of no uses is the whole file", Choice::longestUse, kB, {}, {0, 40, {}, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is 4 s for this clip and 8 s otherwise. The longest use, 30 to 36, thus gets
        // its full handles, 29 to 37, and takes in kC at 31 to 32. The whole file stays 40 s long
        // in spite of the 8 s.
        const UpscaleRange r = UpscaleRange::make(c.choice, c.clip, c.uses, 40, 24, 3.0 + (c.choice == Choice::thisClip ? 1 : 5));
        EXPECT_NEAR(r.start, c.expected.start, 1e-9);
        EXPECT_NEAR(r.end, c.expected.end, 1e-9);
        EXPECT_EQ(r.coveredClipIDs, c.expected.coveredClipIDs);
        EXPECT_EQ(r.chosen, c.expected.chosen);
    }
}

TEST(UpscaleRange, AnAbsurdFrameRateStillEnds) {
    const std::vector<UpscaleUse> uses{{kA, 10, 5}};
    // At this rate a frame is a trillionth of a second, so giving up handles frame by frame could
    // take very long if much had to go. The bounds below are loose on purpose: they ask for a
    // sensible range, not an exact frame.
    const UpscaleRange r = UpscaleRange::make(Choice::thisClip, kA, uses, 60, 1e12, 5.5);
    EXPECT_GE(r.start, 9.5 - 1e-3);
    EXPECT_LE(r.start, 10);
    EXPECT_LE(r.duration(), 5.5 + 1e-3);
}

TEST(UpscaleUse, TheLongestAndTheLongerUse) {
    // Equally long uses: the smallest id text wins, whatever the order.
    EXPECT_EQ(UpscaleUse::longest({{kB, 0, 4}, {kA, 5, 4}})->clipID, kA);
    EXPECT_EQ(UpscaleUse::longest({{kA, 5, 4}, {kB, 0, 4}})->clipID, kA);
    // Length comes before the id: kB wins with 4.5 s although it is listed last.
    EXPECT_EQ(UpscaleUse::longest({{kC, 0, 4}, {kB, 5, 4.5}})->clipID, kB);
    EXPECT_FALSE(UpscaleUse::longest({}));

    struct Case {
        const char* name;
        platform::Uuid clip;
        std::vector<UpscaleUse> uses;
        // Empty when no use is clearly longer. The margin lies between 0.0005 and 0.002 s, so
        // rounding noise does not count as a longer use.
        std::optional<platform::Uuid> longer;
    } cases[] = {
        {"another clip uses more", kA, {{kA, 0, 4}, {kB, 10, 6}}, kB},
        {"only 0.0005 s more", kA, {{kA, 0, 4}, {kB, 10, 4.0005}}, std::nullopt},
        {"0.002 s more", kA, {{kA, 0, 4}, {kB, 10, 4.002}}, kB},
        {"the clip's own use is the longest", kA, {{kA, 0, 6}, {kB, 10, 4}}, std::nullopt},
        {"the clip has no use", kC, {{kA, 0, 4}, {kB, 10, 6}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = UpscaleUse::longer(c.clip, c.uses);
        EXPECT_EQ(found ? std::optional<platform::Uuid>(found->clipID) : std::nullopt, c.longer);
    }
}

TEST(UpscaleUse, UsesAreInTheOriginalFilesTime) {
    TimelineState s;
    EditClip plain;
    plain.sourceURL = "file:///m/a.mov";
    plain.sourceStart = 4;
    plain.sourceDuration = 2;
    plain.speed = 2;
    EditClip upscaled = plain;
    // A copied clip keeps the id of its source, so each copy needs a new one to be told apart in
    // the result.
    upscaled.id = platform::Uuid::random();
    upscaled.sourceURL = "file:///m/a_up.mp4";
    upscaled.sourceStart = 1;
    upscaled.upscale = ClipUpscaleRecord{"file:///m/a.mov"};
    // The upscaled file begins 9 s into the original, so its source start of 1 s means 10 s there.
    // The use is found through the recorded original, since the clip's own URL names the upscaled
    // file.
    upscaled.upscale.edit().sourceOffset = 9;
    EditClip sound = plain;
    sound.id = platform::Uuid::random();
    sound.isAudioOnly = true;
    s.mainClips = {plain, sound};
    EditLane lane;
    lane.clips = {upscaled};
    s.overlayTracks = {lane};
    EXPECT_EQ(UpscaleUse::uses("file:///m/a.mov", s),
              (std::vector<UpscaleUse>{{plain.id, 4, 2}, {upscaled.id, 10, 2}}))
        << "source seconds, not divided by the speed; the sound-only clip is no use";
}
