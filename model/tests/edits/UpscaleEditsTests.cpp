/*
 * Turns an upscaled clip back into its original: the recorded file, media facts and remote key
 * must come back, and the clip's times must move by the recorded offset. The tests share one
 * builder that fills a clip with a record, a marker and keys, run the edit on a state holding it,
 * then read that state and the returned ids.
 */
#include "model/edits/UpscaleEdits.h"

#include <nlohmann/json.hpp>
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

namespace {
EditClip upscaled(double offset) {
    EditClip c = makeClip(0, 4, 1, 1);
    c.sourceURL = "file:///m/clip-upscaled.mov";
    c.info = videoInfo(3840, 2160);
    c.remoteKey = "up-1";
    ClipUpscaleRecord r;
    r.originalURL = "file:///m/clip.mov";
    r.sourceOffset = offset;
    r.originalInfo = videoInfo(1280, 720);
    r.originalRemoteKey = "orig-1";
    r.tier = "hd";
    c.upscale = r;
    c.markers = {ClipMarker{}};
    c.markers.edit()[0].sourceTime = 2;
    c.volumeCurve.keys = {{1.5, -3}};
    c.animation = ClipAnimation{};
    c.animation.edit().opacity.keys = {{1, 0.5}};
    return c;
}
}  // namespace

TEST(UpscaleEdits, RevertRestoresTheOriginalAndShiftsSourceTimes) {
    struct Case {
        double offset;
        // The clip starts at 1 in its source, so the expected start is 1 plus the offset: 2.5
        // gives 3.5, while -4 would give -3 and is held at 0.
        double sourceStart;
    } cases[] = {{0, 1}, {2.5, 3.5}, {-4, 0}};
    for (const Case& c : cases) {
        TimelineState s;
        s.mainClips = {upscaled(c.offset)};
        const auto ids = UpscaleEdits::revertUpscale(s, s.mainClips[0].id, "file:///m/clip.mov");
        ASSERT_EQ(ids.size(), 1u);
        const EditClip& r = s.mainClips[0];
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(r.sourceURL, "file:///m/clip.mov");
        EXPECT_EQ(r.info, videoInfo(1280, 720));
        EXPECT_EQ(r.remoteKey, "orig-1");
        EXPECT_FALSE(r.upscale);
        EXPECT_DOUBLE_EQ(r.sourceStart, c.sourceStart);
        // Markers and keys shift without that floor: at offset -4 the marker lands at 2 - 4 = -2.
        EXPECT_DOUBLE_EQ(r.markers[0].sourceTime, 2 + c.offset);
        EXPECT_DOUBLE_EQ(r.volumeCurve.keys[0].time, 1.5 + c.offset);
        EXPECT_DOUBLE_EQ(r.animation->opacity.keys[0].time, 1 + c.offset);
    }
}

TEST(UpscaleEdits, AMovedOriginalIsRelinkedEverywhereFirst) {
    TimelineState s;
    EditClip other = makeClip(5, 2);
    // This clip is not the one reverted; it merely uses the recorded original's URL, so it must
    // follow the file to its new place.
    other.sourceURL = "file:///m/clip.mov";
    s.mainClips = {upscaled(0), other};
    UpscaleEdits::revertUpscale(s, s.mainClips[0].id, "file:///project/clip.mov");
    EXPECT_EQ(s.mainClips[0].sourceURL, "file:///project/clip.mov");
    EXPECT_EQ(s.mainClips[1].sourceURL, "file:///project/clip.mov");
}

TEST(UpscaleEdits, AClipWithoutARecordIsLeftAlone) {
    TimelineState s;
    s.mainClips = {makeClip(0, 3)};
    const TimelineState before = s;
    EXPECT_TRUE(UpscaleEdits::revertUpscale(s, s.mainClips[0].id, "file:///x.mov").empty());
    EXPECT_TRUE(UpscaleEdits::revertUpscale(s, platform::Uuid::random(), "file:///x.mov").empty());
    EXPECT_EQ(s, before);
    EXPECT_FALSE(UpscaleEdits::recordedOriginalURL(s, s.mainClips[0].id));
}

TEST(UpscaleEdits, ARecordWithoutTheOriginalsFactsRevertsToNone) {
    TimelineState s;
    EditClip c = upscaled(0);
    // With no facts recorded, the info must end empty: keeping 3840 by 2160 would describe the
    // upscaled file, not the one now linked.
    c.upscale.edit().originalInfo.reset();
    s.mainClips = {c};
    ASSERT_EQ(UpscaleEdits::revertUpscale(s, c.id, "file:///m/clip.mov").size(), 1u);
    EXPECT_FALSE(s.mainClips[0].info);
}
