/*
 * Checks the beat arithmetic on plain numbers, with no sound decoded and no project involved. Beat
 * times are put on frames, a run of clips is laid end to end on them, and the placements are
 * written into a TimelineState. That last step also retimes linked sound and shifts later clips by
 * the change in the run's end. Lengths follow a few shared rules: at least 0.4 s when cut to a
 * beat, and no further than the media reaches apart from a sub-millisecond slack.
 */
#include "Tavlen/ai/audio/AIBeatCuts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavlen {
namespace {

using AIBeatCuts::Clip;
using AIBeatCuts::Placed;

// There is no beat at 0, so a run that starts there begins off the grid and the first beat has to
// be looked for.
const std::vector<double> grid = {0.5, 1.0, 1.5, 2.0, 2.5};

// The small slack keeps a beat that falls on the end itself, even when repeated adding has left it
// a hair above.
std::vector<double> halfSeconds(double from, double to) {
    std::vector<double> out;
    for (double t = from; t <= to + 1e-9; t += 0.5) out.push_back(t);
    return out;
}

// Clip rows read id, start, length and longest possible length; expected rows read id, start,
// length and beats.
TEST(AIBeatCuts, PlacementTable) {
    const platform::Uuid a = platform::Uuid::random(), b = platform::Uuid::random();
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        std::vector<double> beats;
        // Empty lets each clip end on the beat nearest its old end; a positive number fixes how
        // many beats each clip gets.
        std::optional<int> perClip;
        // A beat count of 0 and an empty one differ. 0 means the clip ends on a beat with none
        // counted inside it; empty means no beat was reachable and the clip kept its length.
        std::vector<Placed> expected;
    };
    // In the first row a would end at 1.2, nearest to 1.0. Then b starts at 1.0, not at its old 3,
    // and would end at 1.75, midway between 1.5 and 2.0, so it takes 1.5. With two beats per clip,
    // a counts from 0.5 and ends at 1.5. Eight beats would need 4 s, but 3 s of media allow six. A
    // reach of 1.4996 s is 0.4 ms short of the beat and accepted; 1.499 s is 1 ms short and is
    // not.
    const std::vector<Case> cases = {
        {"nearest beat; a tie takes the earlier",
         {{a, 0, 1.2, 100}, {b, 3, 0.75, 100}}, grid, std::nullopt,
         {{a, 0, 1.0, 1}, {b, 1.0, 0.5, 1}}},
        {"two beats per clip counted from the beat nearest the cursor",
         {{a, 0, 1.2, 100}, {b, 3, 0.75, 100}}, grid, 2,
         {{a, 0, 1.5, 2}, {b, 1.5, 1.0, 2}}},
        {"count 0 means each clip on its nearest beat",
         {{a, 0, 1.2, 100}, {b, 3, 0.75, 100}}, grid, 0,
         {{a, 0, 1.0, 1}, {b, 1.0, 0.5, 1}}},
        {"beats only within 0.4 s: the clip keeps its length and the next starts at its end",
         {{a, 0, 2.0, 2.0}, {b, 5, 1.0, 100}}, {0.3, 2.9}, std::nullopt,
         {{a, 0, 2.0, std::nullopt}, {b, 2.0, 0.9, 0}}},
        {"media shorter than the fixed count: fewer beats",
         {{a, 0, 1.0, 3.0}}, halfSeconds(0, 10), 8,
         {{a, 0, 3.0, 6}}},
        {"media ends 0.5 ms past a beat: still reachable",
         {{a, 0, 1.0, 1.4996}}, {1.5}, std::nullopt,
         {{a, 0, 1.5, 0}}},
        {"media ends 1 ms before the beat: kept length",
         {{a, 0, 1.0, 1.499}}, {1.5}, std::nullopt,
         {{a, 0, 1.0, std::nullopt}}},
        {"no beats at all: clips keep lengths and close gaps",
         {{a, 1, 1.0, 5}, {b, 4, 2.0, 5}}, {}, std::nullopt,
         {{a, 1, 1.0, std::nullopt}, {b, 2, 2.0, std::nullopt}}},
        {"empty run", {}, grid, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Placed> placed = AIBeatCuts::place(c.clips, c.beats, c.perClip);
        // Stops the test on a size mismatch, since the loop below indexes both lists together.
        ASSERT_EQ(placed.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(placed[i].id, c.expected[i].id) << c.name;
            EXPECT_NEAR(placed[i].start, c.expected[i].start, 1e-9) << c.name << " #" << i;
            EXPECT_NEAR(placed[i].duration, c.expected[i].duration, 1e-9) << c.name << " #" << i;
            EXPECT_EQ(placed[i].beats, c.expected[i].beats) << c.name << " #" << i;
        }
    }
}

TEST(AIBeatCuts, FramesAndCounts) {
    // 1.010 s is frame 24.24 and rounds to frame 24, the same as 1.000 s. Two beats on one frame
    // become one, or a clip between them would have no length.
    EXPECT_EQ(AIBeatCuts::snapToFrames({1.000, 1.010}, 1.0 / 24), std::vector<double>{24 * (1.0 / 24)});
    // A frame length of 0 turns snapping off: the times come back unchanged and unmerged.
    EXPECT_EQ(AIBeatCuts::snapToFrames({1.000, 1.010}, 0), (std::vector<double>{1.000, 1.010}));
    // Half a frame rounds away from zero.
    const std::vector<double> snapped = AIBeatCuts::snapToFrames({0.5 / 30, 0.52, 0.53}, 1.0 / 30);
    // 0.52 and 0.53 s are frames 15.6 and 15.9; both round to 16, so three beats leave two.
    ASSERT_EQ(snapped.size(), 2u);
    EXPECT_DOUBLE_EQ(snapped[0], 1.0 / 30);
    EXPECT_DOUBLE_EQ(snapped[1], 16.0 / 30);
    for (const double t : AIBeatCuts::snapToFrames(halfSeconds(0.013, 7), 1.0 / 30))
        EXPECT_NEAR(t * 30, std::round(t * 30), 1e-9);

    // The start counts and the end does not: 0.5 lies inside 0 to 1.0, while the beat at 1.0
    // belongs to the next clip.
    EXPECT_EQ(AIBeatCuts::beatCount(grid, 0, 1.0), 1);
    EXPECT_EQ(AIBeatCuts::beatCount(grid, 0.5, 2.5), 4);
    // Half a millisecond of drift at either edge must not change the count: 0.5 still counts and
    // 2.5 still does not.
    EXPECT_EQ(AIBeatCuts::beatCount(grid, 0.5005, 2.4995), 4);
    EXPECT_EQ(AIBeatCuts::beatCount(grid, 2.6, 3), 0);
    EXPECT_EQ(AIBeatCuts::beatCount({}, 0, 3), 0);
}

// The media length goes into audioAssetDuration, which bounds how far the clip may be stretched.
// Clips sharing a group are retimed together.
EditClip clipAt(double start, double length, double mediaLength, std::optional<platform::Uuid> group = {}) {
    EditClip c;
    c.sourceURL = std::string("/m/x.mov");
    c.timelineStart = start;
    c.sourceDuration = length;
    c.audioAssetDuration = mediaLength;
    c.linkGroup = group;
    return c;
}

TEST(AIBeatCuts, ApplyRetimesTheRunItsLinkedSoundAndRipplesLaterClips) {
    const platform::Uuid group = platform::Uuid::random();
    TimelineState state;
    EditClip first = clipAt(0, 1.2, 10, group), second = clipAt(1.2, 0.75, 10), later = clipAt(1.95, 2, 10);
    state.mainClips = {first, second, later};
    EditClip sound = clipAt(0, 1.2, 10, group);
    sound.isAudioOnly = true;
    EditLane lane;
    lane.clips = {sound};
    state.audioTracks = {lane};

    // Only the two pictures are named. The sound follows through its link group, and the later
    // clip through the move of the run's end from 1.95 to 1.5 s.
    AIBeatCuts::apply({{first.id, 0, 1.0, 1}, {second.id, 1.0, 0.5, 1}}, state);
    EXPECT_NEAR(state.clip(first.id)->sourceDuration, 1.0, 1e-9);
    EXPECT_NEAR(state.clip(second.id)->timelineStart, 1.0, 1e-9);
    EXPECT_NEAR(state.clip(second.id)->sourceDuration, 0.5, 1e-9);
    // The run got 0.45 s shorter; the later clip moves up by as much.
    EXPECT_NEAR(state.clip(later.id)->timelineStart, 1.5, 1e-9);
    // The linked sound kept both edges with its picture.
    EXPECT_NEAR(state.clip(sound.id)->timelineStart, 0, 1e-9);
    EXPECT_NEAR(state.clip(sound.id)->sourceDuration, 1.0, 1e-9);
}

TEST(AIBeatCuts, ApplyWithUnchangedEndMovesNothingElse) {
    TimelineState state;
    EditClip first = clipAt(0, 1.0, 10), later = clipAt(3, 1, 10);
    state.mainClips = {first, later};
    // The new end is 0.5 ms off the old one, which counts as unchanged. The exact comparison below
    // would catch even that small shift, and the gap from 1 to 3 s stays open.
    AIBeatCuts::apply({{first.id, 0, 1.0005, 2}}, state);
    EXPECT_EQ(state.clip(later.id)->timelineStart, 3);
}

TEST(AIBeatCuts, RetimedLinkedClipKeepsAtLeastFourTenthsWithinItsMedia) {
    struct Case {
        // The shifts are changes in seconds to the clip's end and start, with the end given first.
        // Moving only the start leaves the end in place, so in the third row the length grows from
        // 1 to 2 s.
        double start, length, media, sourceStart, endShift, startShift, wantStart, wantLength;
    };
    for (const Case& c : std::vector<Case>{{0, 1, 10, 0, -0.9, 0, 0, 0.4},     // floored at 0.4 s
                                           {0, 1, 1.2, 0, 1, 0, 0, 1.2},       // bounded by media
                                           {1, 1, 10, 0, 0, -2, 0, 2},         // start floored at 0
                                           {0, 1, 0.5, 2, 1, 0, 0, 1}}) {      // in point past the media: kept
        EditClip clip = clipAt(c.start, c.length, c.media);
        clip.sourceStart = c.sourceStart;
        AIBeatCuts::retimeLinked(clip, c.endShift, c.startShift);
        EXPECT_NEAR(clip.timelineStart, c.wantStart, 1e-9) << c.length << " " << c.endShift;
        EXPECT_NEAR(clip.sourceDuration, c.wantLength, 1e-9) << c.length << " " << c.endShift;
        // Guards the last row above all: its media leaves 0.5 - 2 = -1.5 s, which must not become
        // the length.
        EXPECT_GE(clip.sourceDuration, 0);
    }
}

}  // namespace
}  // namespace tavlen
