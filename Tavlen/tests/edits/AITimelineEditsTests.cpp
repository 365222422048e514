/*
 * Runs the split and place edits on small timelines built by hand. Each case makes a fresh
 * TimelineState, lets one static call change it in place, and then reads the clips back by index
 * or by id. Split hands back the ids of the new tail pieces, while each head keeps the id of the
 * clip that was cut. Placement is checked through start times and through the lane a clip ends up
 * on.
 */
#include "Tavlen/editor/edits/AITimelineEdits.h"
#include "Tavlen/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

TEST(TimelineSplit, CutsOnlyClipsThatHoldTheTimeInside) {
    struct Case {
        const char* name;
        double at;
        std::size_t pieces;
    };
    // Clip 2...6 (source 1...5).
    const Case cases[] = {
        {"inside", 3, 1},
        {"0.0005 s after the start is not inside", 2.0005, 0},
        {"0.0005 s before the end is not inside", 5.9995, 0},
        {"outside", 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        EditClip clip = makeClip(2, 4, 1, 1);
        clip.transitionAfter = ClipTransition::crossFade;
        // The second clip starts at 6, exactly where the first ends, so the cross-fade has a
        // neighbour. A successful cut makes three main clips out of these two.
        s.mainClips = {clip, makeClip(6, 1)};
        const auto pieces = AITimelineEdits::split(std::vector<platform::Uuid>{clip.id}, c.at, s);
        ASSERT_EQ(pieces.size(), c.pieces);
        // For a refused time the empty result is all that is checked.
        if (c.pieces == 0) continue;
        ASSERT_EQ(s.mainClips.size(), 3u);
        const EditClip& head = s.mainClips[0];
        const EditClip& tail = s.mainClips[1];
        EXPECT_EQ(head.id, clip.id);
        EXPECT_EQ(tail.id, pieces[0]);
        EXPECT_DOUBLE_EQ(head.timelineEnd(), c.at);
        EXPECT_DOUBLE_EQ(tail.timelineStart, c.at);
        // At speed 1 a second on the timeline is a second of source. A cut at 3 lies 1 s into the
        // clip, so the tail reads from source second 2.
        EXPECT_DOUBLE_EQ(tail.sourceStart, 1 + (c.at - 2));
        EXPECT_EQ(head.transitionAfter, ClipTransition::none);  // the seam is now inside the cut
        EXPECT_EQ(tail.transitionAfter, ClipTransition::crossFade);
    }
}

TEST(TimelineSplit, LinkedPiecesRegroupByOverlap) {
    TimelineState s;
    const platform::Uuid group = platform::Uuid::random();
    EditClip video = makeClip(0, 4), sound = makeClip(0, 4);
    video.linkGroup = sound.linkGroup = group;
    sound.isAudioOnly = true;
    s.mainClips = {video};
    s.audioTracks = {laneOf({sound})};
    const auto pieces = AITimelineEdits::split(std::unordered_set<platform::Uuid>{video.id, sound.id}, 1, s);
    // One new tail for each of the two linked clips, the one on the main track and the one on the
    // audio lane.
    ASSERT_EQ(pieces.size(), 2u);
    // Heads stay together, tails form a group of their own.
    EXPECT_EQ(s.mainClips[0].linkGroup, s.audioTracks[0].clips[0].linkGroup);
    EXPECT_EQ(s.mainClips[1].linkGroup, s.audioTracks[0].clips[1].linkGroup);
    // If both halves kept one group, the link would still reach across the cut.
    EXPECT_NE(s.mainClips[0].linkGroup, s.mainClips[1].linkGroup);
}

// The inserted clip is 3 s long and goes in at 4, where the later clip and its linked partner both
// start. Ripple pushes the later clip to 4 + 3 = 7, and the partner follows only when linked clips
// move too.
TEST(TimelinePlacement, MainTrackRippleAndLanes) {
    struct Case {
        const char* name;
        bool ripple, moveLinked;
        double laterStart, partnerStart;
    };
    const Case cases[] = {
        {"no ripple", false, false, 4, 4},
        {"ripple moves later main clips", true, false, 7, 4},
        {"ripple with linked partners", true, true, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        const platform::Uuid group = platform::Uuid::random();
        EditClip first = makeClip(0, 4), later = makeClip(4, 2), partner = makeClip(4, 2);
        later.linkGroup = partner.linkGroup = group;
        s.mainClips = {first, later};
        s.audioTracks = {laneOf({partner})};
        // The clip is built with start 0 but must land at 4, so the planned start wins over the
        // clip's own.
        AITimelineEdits::PlannedClip inserted{makeClip(0, 3), false, TrackSlot::main(), 4, false};
        AITimelineEdits::PlannedClip onLane{makeClip(0, 1), true, TrackSlot::audio(0), 4.5, false};
        AITimelineEdits::place({inserted, onLane}, s, c.ripple, c.moveLinked);
        ASSERT_EQ(s.mainClips.size(), 3u);
        // Without ripple the later clip also starts at 4, and the inserted one must still come
        // before it.
        EXPECT_EQ(s.mainClips[1].id, inserted.clip.id);
        EXPECT_DOUBLE_EQ(s.mainClips[1].timelineStart, 4);
        EXPECT_DOUBLE_EQ(s.clip(later.id)->timelineStart, c.laterStart);
        EXPECT_DOUBLE_EQ(s.clip(partner.id)->timelineStart, c.partnerStart);
        // The lane target is busy at 4.5 unless the partner moved away.
        const auto at = s.location(onLane.clip.id);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->track.kind, TrackSlot::Kind::audio);
        // The lane clip needs 4.5 to 5.5. A partner still at 4 to 6 blocks that, so lane 1 is
        // used. A partner moved to 7 leaves lane 0 free, which shows that the lane is chosen by
        // where clips stand after the ripple.
        EXPECT_EQ(at->track.index, c.partnerStart == 4 ? 1 : 0);
    }
}
