/*
 * Places planned clips on small hand-made timelines and checks which track each one lands on, when
 * it starts and what moves out of its way. Every case builds a TimelineState and passes it to
 * AITimelineEdits::place, which changes it in place; the clips are then looked up by their ids,
 * since their position in the lists is part of what is being tested. Clips in one call are placed
 * one after another, so a later clip meets the lanes and times already taken by earlier ones. The
 * last test also reads the resulting track ends.
 */
#include "Tavlen/editor/import/AITimelinePlacement.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;
using AITimelineEdits::PlannedClip;

namespace {

// Builds on makeClip and marks the result as audio only, so sound clips differ from the video
// clips here in nothing but that flag and their length.
EditClip audioClip(double length) {
    EditClip c = makeClip(0, length);
    c.isAudioOnly = true;
    return c;
}

}  // namespace

TEST(AITimelinePlacement, MainTrackRippleAndLanes) {
    struct Case {
        const char* name;
        bool ripple, moveLinked;
        double laterStart, partnerStart;
        TrackSlot::Kind insertedOn;
    };
    // The inserted clip is 3 long and starts at 4. With ripple, the later main clip moves from 4
    // to 7 to make room. Its linked partner on the audio lane follows to 7 only when moveLinked is
    // set too; otherwise it stays at 4.
    const Case cases[] = {
        // Without ripple 4...7 is taken on the main track, so the clip goes up to an overlay lane.
        {"no ripple", false, false, 4, 4, TrackSlot::Kind::overlay},
        {"ripple moves later main clips", true, false, 7, 4, TrackSlot::Kind::main},
        {"ripple with linked partners", true, true, 7, 7, TrackSlot::Kind::main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        const platform::Uuid group = platform::Uuid::random();
        // The first clip ends exactly where the insertion starts, so it is never in the way. The
        // other two both cover 4...6, one on the main track and one on an audio lane, joined by
        // the group set on the next line.
        EditClip first = makeClip(0, 4), later = makeClip(4, 2), partner = makeClip(4, 2);
        later.linkGroup = partner.linkGroup = group;
        s.mainClips = {first, later};
        s.audioTracks = {laneOf({partner})};
        PlannedClip inserted{makeClip(0, 3), false, TrackDropTarget::main(), 4.0, false};
        PlannedClip onLane{audioClip(1), true, TrackDropTarget::audio(0), 4.5, false};
        // The order of the two planned clips matters: the sound clip has to find the audio lane as
        // the insertion has left it.
        AITimelineEdits::place({inserted, onLane}, c.ripple, c.moveLinked, s);
        const auto placed = s.location(inserted.clip.id);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->track.kind, c.insertedOn);
        EXPECT_DOUBLE_EQ(s.clip(inserted.clip.id)->timelineStart, 4);
        EXPECT_DOUBLE_EQ(s.clip(later.id)->timelineStart, c.laterStart);
        EXPECT_DOUBLE_EQ(s.clip(partner.id)->timelineStart, c.partnerStart);
        // The lane target is busy at 4.5 unless the partner moved away.
        const auto at = s.location(onLane.clip.id);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->track.kind, TrackSlot::Kind::audio);
        // The sound clip covers 4.5...5.5. A partner still at 4...6 overlaps it, so it goes to a
        // second lane with index 1; a partner moved to 7...9 leaves lane 0 free.
        EXPECT_EQ(at->track.index, c.partnerStart == 4 ? 1 : 0);
    }
}

TEST(AITimelinePlacement, LaneMemoryAndTrackEnds) {
    struct Case {
        const char* name;
        std::vector<PlannedClip> planned;
        std::vector<std::pair<TrackSlot, double>> expected;  // where each clip lands
        std::size_t overlayLanes, audioLanes;
    };
    const auto video = [](double length, std::optional<TrackDropTarget> target, std::optional<double> start) {
        return PlannedClip{makeClip(0, length), false, target, start, false};
    };
    const auto sound = [](double length, std::optional<TrackDropTarget> target, std::optional<double> start) {
        return PlannedClip{audioClip(length), true, target, start, false};
    };
    // In the first row, the second clip goes to the lane opened by the first, not to another new
    // one, and starts at 2, where the first ends. In the second row the clips cover 0...4 and
    // 1...3, so they cannot share a lane. Without a target, video is appended to the main track,
    // while sound starts at 0 and moves to another lane when that time is taken.
    const Case cases[] = {
        {"two clips for a new top lane share it, end to end",
         {video(2, TrackDropTarget::newOverlayTop(), std::nullopt), video(3, TrackDropTarget::newOverlayTop(), std::nullopt)},
         {{TrackSlot::overlay(0), 0}, {TrackSlot::overlay(0), 2}},
         1, 0},
        {"the second new-audio clip overlapping the first opens another lane",
         {sound(4, TrackDropTarget::newAudioBottom(), std::nullopt), sound(2, TrackDropTarget::newAudioBottom(), 1.0)},
         {{TrackSlot::audio(0), 0}, {TrackSlot::audio(1), 1}},
         0, 2},
        {"video without target or start follows the main track",
         {video(2, std::nullopt, std::nullopt), video(3, std::nullopt, std::nullopt)},
         {{TrackSlot::main(), 0}, {TrackSlot::main(), 2}},
         0, 0},
        {"audio without target starts at 0 on the first free lane",
         {sound(2, std::nullopt, std::nullopt), sound(2, std::nullopt, std::nullopt)},
         {{TrackSlot::audio(0), 0}, {TrackSlot::audio(1), 0}},
         0, 2},
        {"an insert target opens a lane at its index",
         {video(2, TrackDropTarget::insertOverlay(0), 1.0)},
         {{TrackSlot::overlay(0), 1}},
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        AITimelineEdits::place(c.planned, false, false, s);
        for (std::size_t i = 0; i < c.planned.size(); ++i) {
            SCOPED_TRACE(i);
            const auto at = s.location(c.planned[i].clip.id);
            ASSERT_TRUE(at);
            EXPECT_EQ(at->track, c.expected[i].first);
            EXPECT_DOUBLE_EQ(s.clip(c.planned[i].clip.id)->timelineStart, c.expected[i].second);
        }
        // The lane counts catch what the clip checks cannot: an extra lane that was opened and
        // left empty.
        EXPECT_EQ(s.overlayTracks.size(), c.overlayLanes);
        EXPECT_EQ(s.audioTracks.size(), c.audioLanes);
    }
}

TEST(AITimelinePlacement, RippleInsideAClipLiftsTheNewClip) {
    TimelineState s;
    EditClip long_ = makeClip(8, 6);
    s.mainClips = {makeClip(0, 8), long_};
    // The start at 10 lies inside the clip that covers 8...14, so ripple has no later clip to push
    // away. The main track stays taken there and the new clip goes to an overlay lane, covering
    // 10...14.
    PlannedClip p{makeClip(0, 4), false, TrackDropTarget::main(), 10.0, false};
    AITimelineEdits::place({p}, true, false, s);
    EXPECT_DOUBLE_EQ(s.clip(long_.id)->timelineStart, 8) << "the clip holding the start stays";
    EXPECT_EQ(s.location(p.clip.id)->track, TrackSlot::overlay(0));
    // Both tracks end at 14: the main one at 8 + 6, the overlay at 10 + 4. A lane that does not
    // exist and a missing target both give 0.
    EXPECT_DOUBLE_EQ(AITimelineEdits::trackEnd(TrackDropTarget::main(), s), 14);
    EXPECT_DOUBLE_EQ(AITimelineEdits::trackEnd(TrackDropTarget::overlay(0), s), 14);
    EXPECT_DOUBLE_EQ(AITimelineEdits::trackEnd(TrackDropTarget::overlay(5), s), 0);
    EXPECT_DOUBLE_EQ(AITimelineEdits::trackEnd(std::nullopt, s), 0);
}
