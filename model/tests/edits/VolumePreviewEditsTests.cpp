/*
 * Covers writing track and master volumes straight into a timeline state, and the throttle that
 * decides when a preview may run. Volumes are held within 0 to 2, a lane index that doesn't exist
 * leaves the state alone, and the throttle remembers the time of the last preview it let through.
 */
#include "model/edits/VolumePreviewEdits.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavlen;
using namespace tavlen::testing;

TEST(VolumePreview, TrackVolumesHeardAsClamped) {
    struct Case {
        double in, heard;
    } cases[] = {{3, 2},
                 {-1, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 1},
                 {std::numeric_limits<double>::infinity(), 1},
                 {0.4, 0.4},
                 {2, 2},
                 {0, 0}};
    for (const Case& c : cases) {
        TimelineState s;
        s.overlayTracks = {EditLane{}, EditLane{}};
        s.audioTracks = {EditLane{}};
        VolumePreviewEdits::setTrackVolume(s, c.in, TrackSlot::main());
        VolumePreviewEdits::setTrackVolume(s, c.in, TrackSlot::overlay(1));
        VolumePreviewEdits::setTrackVolume(s, c.in, TrackSlot::audio(0));
        VolumePreviewEdits::setMasterVolume(s, c.in);
        SCOPED_TRACE(c.in);
        EXPECT_DOUBLE_EQ(s.mainVolume, c.heard);
        EXPECT_DOUBLE_EQ(s.overlayTracks[1].volume, c.heard);
        // The neighbouring lane keeps its default, which shows that the index picks one lane.
        EXPECT_DOUBLE_EQ(s.overlayTracks[0].volume, 1);
        EXPECT_DOUBLE_EQ(s.audioTracks[0].volume, c.heard);
        EXPECT_DOUBLE_EQ(s.masterVolume, c.heard);
    }
}

TEST(VolumePreview, AnOutOfRangeLaneChangesNothing) {
    TimelineState s;
    s.overlayTracks = {EditLane{}, EditLane{}};
    const TimelineState before = s;
    VolumePreviewEdits::setTrackVolume(s, 0.2, TrackSlot::overlay(5));
    // The state has no audio lanes, so even index 0 is out of range.
    VolumePreviewEdits::setTrackVolume(s, 0.2, TrackSlot::audio(0));
    VolumePreviewEdits::setTrackVolume(s, 0.2, TrackSlot::overlay(-1));
    EXPECT_EQ(s, before);
}

TEST(VolumePreview, TheThrottleLetsOnePreviewThroughPerTwentiethOfASecond) {
    // The steps run in order on one throttle. The wait counts from the last admitted preview, so
    // the refused call at 10.049 doesn't restart it and 10.06 passes. Refusals during a rebuild or
    // without an engine leave that time alone too, so 10.31 passes right after 10.30.
    struct Step {
        double now;
        bool rebuilding, engine;
        bool admitted;
        double lastAfter;
    } steps[] = {
        {10.00, false, true, true, 10.00}, {10.03, false, true, false, 10.00}, {10.049, false, true, false, 10.00},
        {10.06, false, true, true, 10.06}, {10.20, true, true, false, 10.06},  {10.30, false, false, false, 10.06},
        {10.31, false, true, true, 10.31},
    };
    VolumePreviewEdits::LiveVolumeThrottle throttle;
    EXPECT_DOUBLE_EQ(throttle.lastPreview(), 0);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        EXPECT_EQ(throttle.admit(s.now, s.rebuilding, s.engine), s.admitted);
        EXPECT_DOUBLE_EQ(throttle.lastPreview(), s.lastAfter);
    }
}
