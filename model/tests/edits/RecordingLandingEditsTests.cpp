/*
 * Checks how a finished recording is placed on the timeline. landRecording appends the screen clip
 * at the end of the main track and puts the microphone in a new audio lane at the same start, with
 * one link group on both clips. The lookup helpers then find the recording again through that
 * group, and nearestCanvasRatio turns a frame size into a canvas ratio or nothing. The tests share
 * no state, so their order doesn't matter.
 */
#include "model/edits/RecordingLandingEdits.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavlen;
using namespace tavlen::testing;

// A size matches a ratio only when its shape is close to it: 1950 / 1080 = 1.806 is 1.6 % off 16:9
// and passes, while 2000 / 1080 = 1.852 is 4 % off and gives nullopt. The cases fix the limit only
// to somewhere between those two. Zero, negative, NaN and infinite sides give nullopt too.
TEST(RecordingLanding, TheCanvasRatioOfARecordingsShape) {
    struct Case {
        double w, h;
        std::optional<CanvasRatio> ratio;
    } cases[] = {
        {2880, 1800, std::nullopt},  // 1.6 is 11 % off 16:9
        {1920, 1080, CanvasRatio::wide16x9},
        {1080, 1080, CanvasRatio::square},
        {1080, 1920, CanvasRatio::tall9x16},
        {1024, 768, CanvasRatio::standard4x3},
        {768, 1024, CanvasRatio::tall3x4},
        {1950, 1080, CanvasRatio::wide16x9},  // 1.6 % off
        {2000, 1080, std::nullopt},           // 4 % off
        {0, 1080, std::nullopt},
        {1920, -1, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), 1080, std::nullopt},
        {std::numeric_limits<double>::infinity(), 1080, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        EXPECT_EQ(RecordingLandingEdits::nearestCanvasRatio(c.w, c.h), c.ratio);
    }
}

TEST(RecordingLanding, TheScreenClipGoesAfterTheMainTrackAndTheMicrophoneBelowIt) {
    TimelineState s;
    s.mainClips = {makeClip(0, 42)};
    // The audio lane runs to 60 s, past the main track's end at 42 s, which shows that only the
    // main track decides where the recording starts.
    s.audioTracks = {laneOf({makeClip(0, 60)})};
    const platform::Uuid group = platform::Uuid::random();
    MediaInfo info = videoInfo();
    // The screen length (12) differs from the microphone length (11.5) on purpose, so a mix-up of
    // the two would show.
    info.duration = 12;
    RecordingLandingEdits::landRecording(s, {"file:///r/screen.mov", "file:///r/mic.m4a"}, info, group, 11.5,
                                         CanvasRatio::square);
    ASSERT_EQ(s.mainClips.size(), 2u);
    const EditClip& screen = s.mainClips[1];
    EXPECT_DOUBLE_EQ(screen.timelineStart, 42);
    EXPECT_DOUBLE_EQ(screen.sourceDuration, 12);
    EXPECT_EQ(screen.sourceURL, "file:///r/screen.mov");
    EXPECT_EQ(screen.info, info);
    EXPECT_EQ(screen.linkGroup, group);
    EXPECT_FALSE(screen.isAudioOnly);
    // The microphone gets its own lane after the existing one, even though the recording overlaps
    // the clip already there.
    ASSERT_EQ(s.audioTracks.size(), 2u);
    const EditLane& lane = s.audioTracks[1];
    ASSERT_EQ(lane.clips.size(), 1u);
    EXPECT_FALSE(lane.colorIndex.has_value());
    EXPECT_DOUBLE_EQ(lane.volume, 1);
    const EditClip& mic = lane.clips[0];
    EXPECT_TRUE(mic.isAudioOnly);
    EXPECT_DOUBLE_EQ(mic.timelineStart, 42);
    EXPECT_DOUBLE_EQ(mic.sourceDuration, 11.5);
    EXPECT_EQ(mic.audioAssetDuration, 11.5);
    // The media info describes the screen file, so the microphone clip carries none and keeps its
    // length in audioAssetDuration.
    EXPECT_FALSE(mic.info.has_value());
    EXPECT_EQ(mic.linkGroup, group);
    EXPECT_EQ(s.canvasRatio, CanvasRatio::square);
    EXPECT_EQ(RecordingLandingEdits::clipIDsInLinkGroup(s, group), (std::vector<platform::Uuid>{screen.id, mic.id}));
}

// Without a ratio argument the canvas stays automatic, and without a microphone file no audio lane
// is made.
TEST(RecordingLanding, AnEmptyTrackStartsAtZeroAndAMagnetPacksFirst) {
    TimelineState empty;
    RecordingLandingEdits::landRecording(empty, {"file:///r/s.mov", std::nullopt}, videoInfo(),
                                         platform::Uuid::random(), std::nullopt, std::nullopt);
    ASSERT_EQ(empty.mainClips.size(), 1u);
    EXPECT_DOUBLE_EQ(empty.mainClips[0].timelineStart, 0);
    EXPECT_TRUE(empty.audioTracks.empty());
    EXPECT_EQ(empty.canvasRatio, CanvasRatio::automatic);

    TimelineState gap;
    gap.mainMagnet = true;
    // With the magnet on, the 3 s gap is closed before the end is measured: the second clip moves
    // from 8 to 5 and ends at 10, so both new clips start at 10, not at 13.
    gap.mainClips = {makeClip(0, 5), makeClip(8, 5)};
    const platform::Uuid group = platform::Uuid::random();
    RecordingLandingEdits::landRecording(gap, {"file:///r/s.mov", "file:///r/m.m4a"}, videoInfo(), group, 3,
                                         std::nullopt);
    EXPECT_DOUBLE_EQ(gap.mainClips[1].timelineStart, 5);
    EXPECT_DOUBLE_EQ(gap.mainClips[2].timelineStart, 10);
    EXPECT_DOUBLE_EQ(gap.audioTracks[0].clips[0].timelineStart, 10);
}

// A microphone file alone is not enough: with no duration for it, no clip and no empty lane are
// added.
TEST(RecordingLanding, AMicrophoneWithoutADurationIsLeftOut) {
    TimelineState s;
    RecordingLandingEdits::landRecording(s, {"file:///r/s.mov", "file:///r/m.m4a"}, videoInfo(),
                                         platform::Uuid::random(), std::nullopt, std::nullopt);
    EXPECT_TRUE(s.audioTracks.empty());
}

TEST(RecordingLanding, VisualMediaAndLinkGroups) {
    TimelineState s;
    EXPECT_FALSE(RecordingLandingEdits::hasVisualMedia(s));
    s.audioTracks = {laneOf({makeClip(0, 3)})};
    s.textOverlays = {TextOverlay{}};
    EXPECT_FALSE(RecordingLandingEdits::hasVisualMedia(s));
    // An overlay lane counts as visual media only once it holds a clip; audio lanes and texts
    // don't count at all.
    s.overlayTracks = {EditLane{}};
    EXPECT_FALSE(RecordingLandingEdits::hasVisualMedia(s));
    s.overlayTracks.edit(0).clips = {makeClip(0, 1)};
    EXPECT_TRUE(RecordingLandingEdits::hasVisualMedia(s));

    const platform::Uuid group = platform::Uuid::random();
    s.overlayTracks.edit(0).clips.edit(0).linkGroup = group;
    // isLanded also finds the group on an overlay clip, so it can be true while clipIDsInLinkGroup
    // returns nothing.
    EXPECT_TRUE(RecordingLandingEdits::isLanded(s, group));
    EXPECT_TRUE(RecordingLandingEdits::clipIDsInLinkGroup(s, group).empty());  // overlay lanes are not searched
}
