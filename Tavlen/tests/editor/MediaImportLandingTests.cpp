/*
 * Checks how imported media gets its place on a timeline. landings() takes item lengths, a
 * preferred track and a time, and answers with a start, a length and a track for each item,
 * leaving the state as it was. place() then puts one clip per landing into the state and creates
 * the lanes the landings ask for. The helpers build small timelines by hand, so no media file is
 * read.
 */
#include "Tavlen/editor/import/MediaImportLanding.h"

#include <gtest/gtest.h>

using namespace tavlen;
using T = TrackDropTarget;

namespace {

EditClip clipAt(double start, double duration) {
    EditClip c;
    c.id = platform::Uuid::random();
    c.sourceURL = "file:///m.mov";
    c.sourceDuration = duration;
    c.timelineStart = start;
    return c;
}

EditLane laneWith(std::vector<EditClip> clips, bool hidden = false) {
    EditLane l;
    for (auto& c : clips) l.clips.push_back(c);
    l.isHidden = hidden;
    return l;
}

MediaImportItem picture(double d) { return {d, false}; }
MediaImportItem sound(double d) { return {d, true}; }

}  // namespace

TEST(MediaImportLandingTest, LandingsFollowThePreferenceAndTheFreeTracks) {
    TimelineState busy;  // main track 0–12 s; overlay 0 free, 1 taken at 10 s, 2 free; audio 2 taken
    busy.mainClips.push_back(clipAt(0, 12));
    busy.overlayTracks.push_back(laneWith({}));
    busy.overlayTracks.push_back(laneWith({clipAt(9, 5)}));
    busy.overlayTracks.push_back(laneWith({}));
    busy.audioTracks.push_back(laneWith({}));
    busy.audioTracks.push_back(laneWith({}));
    busy.audioTracks.push_back(laneWith({clipAt(8, 5)}));
    // Copied once busy is filled, so it differs in overlay 2 alone: lanes 1 and 2 are then both in
    // use from 9 to 14 s.
    TimelineState lane2Taken = busy;
    lane2Taken.overlayTracks.set(2, laneWith({clipAt(9, 5)}));
    TimelineState hiddenMain;
    hiddenMain.mainHidden = true;
    TimelineState hiddenLane = busy;
    hiddenLane.overlayTracks.set(1, laneWith({}, true));
    TimelineState touching;
    // The clip ends 0.0005 s after the drop at 10 s, yet the main track is expected: so small an
    // overlap counts as touching.
    touching.mainClips.push_back(clipAt(0, 10.0005));

    struct Case {
        const char* name;
        const TimelineState* state;
        std::vector<MediaImportItem> items;
        std::optional<T> target;
        double at;
        std::vector<MediaImportLanding> expected;
    };
    const TimelineState empty;
    // Items follow one another: pictures of 4, 0 and 2 s dropped at 10 start at 10, 14 and 14.1,
    // because the empty one is given 0.1 s. A picture looks for room upwards from its target, so
    // with lanes 1 and 2 taken it gets a new top lane although lane 0 is free. Audio may also go
    // down, here from lane 2 to lane 0.
    const std::vector<Case> cases = {
        {"nothing", &empty, {}, std::nullopt, 5, {}},
        {"negative start", &empty, {picture(1)}, std::nullopt, -3, {{0, 1, T::main()}}},
        {"laid end to end", &empty, {picture(4), picture(0), picture(2)}, std::nullopt, 10,
         {{10, 4, T::main()}, {14, 0.1, T::main()}, {14.1, 2, T::main()}}},
        {"up to a higher lane", &busy, {picture(1)}, T::overlay(1), 10, {{10, 1, T::overlay(2)}}},
        {"else a new top lane", &lane2Taken, {picture(1)}, T::overlay(1), 10, {{10, 1, T::newOverlayTop()}}},
        {"audio may go to any lane", &busy, {sound(1)}, T::audio(2), 10, {{10, 1, T::audio(0)}}},
        {"picture on an audio lane", &busy, {picture(1)}, T::audio(0), 20, {{20, 1, T::main()}}},
        {"picture on an audio lane, main busy", &busy, {picture(1)}, T::audio(0), 5, {{5, 1, T::overlay(0)}}},
        {"main hidden", &hiddenMain, {picture(1)}, std::nullopt, 0, {{0, 1, T::newOverlayTop()}}},
        {"hidden target lane: no preference", &hiddenLane, {picture(1)}, T::overlay(1), 10, {{10, 1, T::overlay(0)}}},
        {"touching is free", &touching, {picture(1)}, T::main(), 10, {{10, 1, T::main()}}},
        {"insert takes every picture", &busy, {picture(1), sound(1), picture(1)}, T::insertOverlay(1), 0,
         {{0, 1, T::insertOverlay(1)}, {1, 1, T::audio(0)}, {2, 1, T::insertOverlay(1)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MediaImportLanding::landings(c.items, c.target, c.at, *c.state), c.expected);
    }
}

// Landings name lanes by their index before the call: inserting at 1 moves the old lane 1 to index
// 2, and overlay(1) must still reach it. Three lanes, the inserted one and one new top lane make
// five, because overlay(7) lies past the end and shares the top lane.
TEST(MediaImportLandingTest, PlacingKeepsLaneIndicesOfBeforeAndSharesNewLanes) {
    TimelineState s;
    for (int i = 0; i < 3; ++i) s.overlayTracks.push_back(laneWith({}));
    s.audioTracks.push_back(laneWith({}));
    const platform::Uuid lane1 = s.overlayTracks[1].id;
    std::vector<EditClip> clips;
    // The start of 99 s is a marker that place() has to overwrite with the start of the landing.
    for (int i = 0; i < 6; ++i) clips.push_back(clipAt(99, 1));
    MediaImportLanding::place(clips,
                              {{0, 1, T::insertOverlay(1)},
                               {1, 1, T::overlay(1)},
                               {2, 1, T::newOverlayTop()},
                               {3, 1, T::overlay(7)},
                               {4, 1, T::insertAudio(-2)},
                               {5, 1, T::main()}},
                              s);
    ASSERT_EQ(s.overlayTracks.size(), 5u);
    EXPECT_EQ(s.overlayTracks[1].clips.size(), 1u);  // the inserted lane
    EXPECT_EQ(s.overlayTracks[2].id, lane1);
    EXPECT_EQ(s.overlayTracks[2].clips[0].timelineStart, 1);
    EXPECT_EQ(s.overlayTracks[4].clips.size(), 2u);  // new top lane shared with the out-of-range one
    EXPECT_FALSE(s.overlayTracks[4].colorIndex);
    ASSERT_EQ(s.audioTracks.size(), 2u);
    EXPECT_EQ(s.audioTracks[0].clips[0].timelineStart, 4);
    ASSERT_EQ(s.mainClips.size(), 1u);
    EXPECT_EQ(s.mainClips[0].timelineStart, 5);

    TimelineState untouched = s;
    MediaImportLanding::place({}, {}, s);
    EXPECT_EQ(s, untouched);
}

TEST(MediaImportLandingTest, PackedMainTrack) {
    TimelineState s;
    s.mainClips.push_back(clipAt(0, 6));
    s.mainClips.push_back(clipAt(6, 6));
    auto landing = MediaImportLanding::landings({picture(2)}, T::main(), 30, s);
    ASSERT_EQ(landing.size(), 1u);
    EXPECT_EQ(landing[0].start, 30);
    // The main track ends at 12 s; packing closes the gap and pulls the start back from 30 to 12.
    EXPECT_EQ(MediaImportLanding::packedOnMainTrack(landing, s)[0].start, 12);
}
