/*
 * Checks selectionTimeline, which builds a new timeline from the selected clips of a state. If
 * only the main track remains, its clips are packed without gaps and the looks are cut and moved
 * with them; if another lane remains too, everything shifts by the same amount and keeps its
 * distances. Overlay clips take over the main track when it has none selected. Hidden clips, clips
 * in hidden lanes and unknown ids are left out.
 */
#include "model/edits/SelectionExportTimeline.h"

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

EditClip clipAt(double start, double length) {
    EditClip c;
    c.sourceURL = "file:///media/a.mp4";
    c.timelineStart = start;
    c.sourceDuration = length;
    return c;
}

FilterClip lookAt(double start, double duration, int layer = 0) {
    FilterClip f;
    f.timelineStart = start;
    f.duration = duration;
    f.layer = layer;
    return f;
}

}  // namespace

// The selected clips at 1, 6 and 9 move to 0, 2 and 4. The cross fade after the first led into an
// unselected clip, so it is dropped.
TEST(SelectionExportTimeline, MainClipsArePackedAndLooksFollowThem) {
    TimelineState s;
    auto a = clipAt(1, 2), gap = clipAt(3, 2), b = clipAt(6, 2), c = clipAt(9, 1);
    a.transitionAfter = ClipTransition::crossFade;
    s.mainClips = std::vector<EditClip>{a, gap, b, c};
    // The look covers 2 to 7: the second half of a, which lands on 1 to 2, and the first half of
    // b, which lands on 2 to 3. The two pieces touch and become one.
    FilterClip across = lookAt(2, 5, 3);  // middle of a, over the unselected clip, into b
    // It runs from 8.2 to 8.7, between the end of b at 8 and the start of c at 9, so nothing of it
    // is left.
    FilterClip onGap = lookAt(8.2, 0.5, 5);
    FilterClip hidden = lookAt(9, 1, 5);
    hidden.isHidden = true;
    s.filters = {across, onGap, hidden};
    s.textOverlays = {TextOverlay{}};
    const auto r = selectionTimeline(s, {a.id, b.id, c.id});
    ASSERT_EQ(r.mainClips.size(), 3u);
    EXPECT_DOUBLE_EQ(r.mainClips[0].timelineStart, 0);
    EXPECT_DOUBLE_EQ(r.mainClips[1].timelineStart, 2);
    EXPECT_DOUBLE_EQ(r.mainClips[2].timelineStart, 4);
    EXPECT_EQ(r.mainClips[0].transitionAfter, ClipTransition::none);
    ASSERT_EQ(r.filters.size(), 2u);
    // One piece from the middle of the first packed clip across the seam into the second.
    EXPECT_DOUBLE_EQ(r.filters[0].timelineStart, 1);
    EXPECT_DOUBLE_EQ(r.filters[0].duration, 2);
    // Layers are renumbered without holes, so 3 and 5 become 0 and 1.
    EXPECT_EQ(r.filters[0].layer, 0);
    EXPECT_FALSE(r.filters[1].isHidden);  // a hidden look over packed clips gives a visible piece
    EXPECT_EQ(r.filters[1].layer, 1);
    EXPECT_TRUE(r.textOverlays.empty());
}

// The earliest selected clip starts at 4, so everything moves back by 4: the sound goes from 7 to
// 3 and the end from 9 to 5. The look from 0 to 20 is cut to that range. Unlike on the packing
// path, it keeps its id and its hidden flag.
TEST(SelectionExportTimeline, LanesKeepTheirDistanceAndLooksAreClipped) {
    TimelineState s;
    auto m = clipAt(4, 2);
    auto sound = clipAt(7, 2);
    EditLane lane;
    lane.clips = std::vector<EditClip>{sound};
    lane.volume = 0.5;
    s.mainClips = std::vector<EditClip>{m};
    s.audioTracks = std::vector<EditLane>{lane};
    FilterClip look = lookAt(0, 20);
    look.isHidden = true;
    s.filters = {look};
    const auto r = selectionTimeline(s, {m.id, sound.id});
    EXPECT_DOUBLE_EQ(r.mainClips[0].timelineStart, 0);
    ASSERT_EQ(r.audioTracks.size(), 1u);
    EXPECT_DOUBLE_EQ(r.audioTracks[0].clips[0].timelineStart, 3);
    EXPECT_DOUBLE_EQ(r.audioTracks[0].volume, 0.5);
    // The lane is a new one with its own id; only its volume and selected clip come over.
    EXPECT_NE(r.audioTracks[0].id, lane.id);
    ASSERT_EQ(r.filters.size(), 1u);
    EXPECT_EQ(r.filters[0].id, look.id);
    EXPECT_TRUE(r.filters[0].isHidden);
    EXPECT_DOUBLE_EQ(r.filters[0].timelineStart, 0);
    EXPECT_DOUBLE_EQ(r.filters[0].duration, 5);
}

// The clip on the hidden lane starts earlier but is skipped, so the visible lane moves up and
// brings its volume. Placement, rotation and opacity go back to their defaults, while the flip
// stays. The source's hidden main track doesn't hide the result.
TEST(SelectionExportTimeline, FirstOverlayLaneBecomesTheMainTrack) {
    TimelineState s;
    auto o = clipAt(5, 2);
    o.placement = ClipPlacement{0.2, 0.2, 0.3, 0.3};
    o.rotationDegrees = 30;
    o.opacity = 0.5;
    o.flippedHorizontally = true;
    auto onHidden = clipAt(2, 1);
    EditLane hiddenLane;
    hiddenLane.isHidden = true;
    hiddenLane.clips = std::vector<EditClip>{onHidden};
    EditLane lane;
    lane.volume = 0.7;
    lane.clips = std::vector<EditClip>{o};
    s.mainHidden = true;
    s.overlayTracks = std::vector<EditLane>{hiddenLane, lane};
    const auto r = selectionTimeline(s, {o.id, onHidden.id});
    ASSERT_EQ(r.mainClips.size(), 1u);
    EXPECT_TRUE(r.overlayTracks.empty());
    EXPECT_FALSE(r.mainHidden);
    EXPECT_DOUBLE_EQ(r.mainVolume, 0.7);
    EXPECT_FALSE(r.mainClips[0].placement);
    EXPECT_EQ(r.mainClips[0].rotationDegrees, 0);
    EXPECT_EQ(r.mainClips[0].opacity, 1);
    EXPECT_TRUE(r.mainClips[0].flippedHorizontally);
    EXPECT_DOUBLE_EQ(r.mainClips[0].timelineStart, 0);  // packed: the only lane left
}

// Canvas ratio and frame rate are carried over even when no clip is, but the master volume goes
// back to 1.
TEST(SelectionExportTimeline, NothingSelectableGivesAnEmptyTimeline) {
    TimelineState s;
    s.canvasRatio = CanvasRatio::square;
    s.frameRate = ProjectFrameRate::fps60;
    s.masterVolume = 0.3;
    auto hidden = clipAt(0, 1);
    hidden.isHidden = true;
    s.mainClips = std::vector<EditClip>{hidden};
    const auto r = selectionTimeline(s, {hidden.id, platform::Uuid::random()});
    EXPECT_TRUE(r.mainClips.empty());
    EXPECT_EQ(r.canvasRatio, CanvasRatio::square);
    EXPECT_EQ(r.frameRate.fps(), 60);
    EXPECT_EQ(r.masterVolume, 1.0);
}
