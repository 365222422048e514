/*
 * Checks the switch of a clip from its original file to a replacement that covers a stretch of
 * that original, and the way back. apply() moves the clip's source times into the new file's time
 * and leaves a record on the clip; revert() restores the clip from that record, so it needs an
 * earlier apply(). Both have a form for one clip, which reports success, and a form for a timeline
 * and a list of ids, which returns the ids that changed.
 */
#include "model/edits/ClipSourceSwap.h"

#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

const std::string kOriginal = "file:///m/Holiday.mov";
const std::string kUpscaled = "file:///m/Holiday_3840x2160_topaz-starlight.mp4";

MediaInfo sized(double width, double height, double duration) {
    MediaInfo info = videoInfo(width, height);
    info.duration = duration;
    return info;
}

// A clip of the original playing source seconds [from, from + length) at timeline time 30 s,
// with a marker, a volume key and an opacity key at source time 12 s.
EditClip originalClip(double from, double length) {
    // Marker and keys sit at 12 s whatever the window is. For the window 3 ... 7 s of the shift
    // test they lie outside it and must move all the same.
    EditClip c = makeClip(30, length, 1, from);
    c.sourceURL = kOriginal;
    c.info = sized(1920, 1080, 60);
    c.remoteKey = "library/7";
    ClipMarker marker;
    marker.sourceTime = 12;
    c.markers = {marker};
    c.volumeCurve = KeyframeTrack({{12, -6}});
    c.animation = ClipAnimation{};
    c.animation.edit().opacity = KeyframeTrack({{12, 0.5}});
    return c;
}

// A file covering the original from `offset` for `duration` seconds.
ClipSourceSwap::Replacement replacement(double offset, double duration, std::string url = kUpscaled) {
    ClipSourceSwap::Replacement r;
    r.url = std::move(url);
    r.info = sized(3840, 2160, duration);
    r.record.originalURL = "file:///somewhere/else.mov";  // replaced by the clip's own original
    // Second 0 of the file is second `offset` of the original, so original time t is found at t -
    // offset. With offset 9 and duration 7 the file covers 9 ... 16 s.
    r.record.sourceOffset = offset;
    r.record.tier = "topaz-starlight";
    r.record.madeAt = std::chrono::system_clock::time_point(std::chrono::seconds(1765307200));
    r.record.credits = 42.5;
    return r;
}

}  // namespace

// The start after a switch is from - 9, held at 0: 10 gives 1, while 8.97 would give -0.03 and
// becomes 0. A window of 11.03 ... 16.03 s passes the end by less than the tolerance and fits;
// 11.05 ... 16.05 s does not.
TEST(ClipSourceSwap, AClipSwitchesWhenItsWindowLiesInsideTheFile) {
    // The file covers the original from 9 s to 16 s; the tolerance is 1/24 s (0.0417 s).
    struct Case {
        const char* name;
        double from, length;
        bool fits;
        double sourceStart;  // after the switch
    } cases[] = {
        {"inside", 10, 5, true, 1},
        {"ending 9 s past the file", 20, 5, false, 20},
        {"ending 0.03 s past the end", 11.03, 5, true, 2.03},
        {"ending 0.05 s past the end", 11.05, 5, false, 11.05},
        {"starting 0.03 s before the file", 8.97, 5, true, 0},
        {"starting 0.05 s before the file", 8.95, 5, false, 8.95},
        {"exactly the file", 9, 7, true, 0},
    };
    const auto file = replacement(9, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditClip clip = originalClip(c.from, c.length);
        const EditClip before = clip;
        EXPECT_EQ(ClipSourceSwap::fits(clip, file), c.fits);
        EXPECT_EQ(ClipSourceSwap::apply(file, clip), c.fits);
        EXPECT_NEAR(clip.sourceStart, c.sourceStart, 1e-9);
        // These hold whether or not the clip fits: a switch changes which file is played, not
        // where on the timeline or for how long.
        EXPECT_EQ(clip.timelineStart, before.timelineStart);
        EXPECT_EQ(clip.sourceDuration, before.sourceDuration);
        EXPECT_EQ(clip.speed, before.speed);
        // A refused switch must leave no half-done change, so the whole clip is compared.
        if (!c.fits) {
            EXPECT_EQ(clip, before);
            continue;
        }
        EXPECT_EQ(clip.sourceURL, kUpscaled);
        EXPECT_EQ(clip.info, file.info);
        // The key belonged to the original file. It moves into the record, from which revert()
        // restores it.
        EXPECT_FALSE(clip.remoteKey);
        // Keys and markers move by the full shift (no record yet, so 0 - 9), even where the start
        // stops at 0.
        const double shift = -9;
        EXPECT_NEAR(clip.markers[0].sourceTime, 12 + shift, 1e-9);
        EXPECT_NEAR(clip.volumeCurve.keys[0].time, 12 + shift, 1e-9);
        EXPECT_NEAR(clip.animation->opacity.keys[0].time, 12 + shift, 1e-9);
        ASSERT_TRUE(clip.upscale);
        EXPECT_EQ(clip.upscale->originalURL, kOriginal);
        EXPECT_EQ(clip.upscale->originalInfo, before.info.optional());
        EXPECT_EQ(clip.upscale->originalRemoteKey, "library/7");
        EXPECT_EQ(clip.upscale->sourceOffset, 9);
        EXPECT_EQ(clip.upscale->tier, "topaz-starlight");
        EXPECT_EQ(clip.upscale->madeAt, file.record.madeAt);
        EXPECT_EQ(clip.upscale->credits, 42.5);
    }
}

TEST(ClipSourceSwap, PictureClipsOfTheFileAreOfferedAndOnlyThoseInsideSwitch) {
    TimelineState s;
    EditClip inside = originalClip(10, 5);
    EditClip outside = originalClip(20, 5);
    EditClip sound = originalClip(10, 5);
    sound.isAudioOnly = true;
    EditClip still = originalClip(10, 5);
    still.stillImageURL = "file:///m/still.png";
    EditClip other = originalClip(10, 5);
    other.sourceURL = "file:///m/Other.mov";
    EditClip earlierUpscale = originalClip(1, 5);  // already on an upscale of the original from 9 s
    earlierUpscale.sourceURL = "file:///m/Holiday_1920x1080_topaz-starlight.mp4";
    earlierUpscale.upscale = ClipUpscaleRecord{kOriginal};
    // The window 1 ... 6 s in the earlier upscale is 10 ... 15 s of the original, which lies
    // inside the new file's 9 ... 16 s.
    earlierUpscale.upscale.edit().sourceOffset = 9;
    s.mainClips = {outside, still};
    s.overlayTracks = {laneOf({inside, other})};
    s.audioTracks = {laneOf({sound, earlierUpscale})};

    // The search matches the clip's own file or the original named in its record; that is how the
    // earlier upscale is found although its sourceURL differs.
    const std::vector<platform::Uuid> uses = ClipSourceSwap::clipIDs(kOriginal, s);
    EXPECT_EQ(uses, (std::vector<platform::Uuid>{outside.id, inside.id, earlierUpscale.id}))
        << "main track first, then overlays, then audio lanes; no sound-only or still clip";

    const platform::Uuid deleted = platform::Uuid::random();
    std::vector<platform::Uuid> asked = uses;
    // An id without a clip goes in between real ones and must be skipped without ending the work
    // on the others.
    asked.insert(asked.begin() + 1, deleted);
    const TimelineState before = s;
    const auto switched = ClipSourceSwap::apply(replacement(9, 7), asked, s);
    EXPECT_EQ(switched, (std::vector<platform::Uuid>{inside.id, earlierUpscale.id}));
    EXPECT_EQ(s.mainClips[0], before.mainClips[0]) << "the clip outside the stretch keeps the original";
    EXPECT_EQ(s.mainClips[1], before.mainClips[1]);
    EXPECT_EQ(s.overlayTracks[0].clips[1], before.overlayTracks[0].clips[1]);
    EXPECT_EQ(s.audioTracks[0].clips[0], before.audioTracks[0].clips[0]);
    EXPECT_EQ(s.overlayTracks[0].clips[0].sourceURL, kUpscaled);
    EXPECT_NEAR(s.overlayTracks[0].clips[0].sourceStart, 1, 1e-9);
    EXPECT_EQ(s.audioTracks[0].clips[1].sourceURL, kUpscaled);
    EXPECT_NEAR(s.audioTracks[0].clips[1].sourceStart, 1, 1e-9) << "9 - 9: already in this file's time";

    EXPECT_TRUE(ClipSourceSwap::clipIDs("file:///m/Nothing.mov", s).empty());
    EXPECT_EQ(ClipSourceSwap::clipIDs(kUpscaled, s), (std::vector<platform::Uuid>{inside.id, earlierUpscale.id}));
}

TEST(ClipSourceSwap, UpscalingAgainLeadsBackToTheFirstOriginal) {
    EditClip clip = originalClip(10, 5);
    const EditClip first = clip;
    ASSERT_TRUE(ClipSourceSwap::apply(replacement(9, 7), clip));
    // The second file covers 8 ... 18 s. The start goes 10, 1, 2 and the marker 12, 3, 4, since
    // the second shift is the old offset less the new one.
    ASSERT_TRUE(ClipSourceSwap::apply(replacement(8, 10, "file:///m/Holiday_again.mp4"), clip));
    EXPECT_NEAR(clip.sourceStart, 2, 1e-9) << "shifted by 9 - 8";
    EXPECT_NEAR(clip.markers[0].sourceTime, 4, 1e-9);
    EXPECT_EQ(clip.sourceURL, "file:///m/Holiday_again.mp4");
    ASSERT_TRUE(clip.upscale);
    EXPECT_EQ(clip.upscale->sourceOffset, 8);
    EXPECT_EQ(clip.upscale->originalURL, kOriginal);
    EXPECT_EQ(clip.upscale->originalInfo, first.info.optional());
    // The first switch emptied the clip's own remoteKey, so this value can only come from the
    // earlier record. The second switch has to carry the original's facts over instead of noting
    // the first upscale as the original.
    EXPECT_EQ(clip.upscale->originalRemoteKey, "library/7");

    ASSERT_TRUE(ClipSourceSwap::revert(clip));
    EXPECT_EQ(clip, first) << "one revert goes all the way back";
}

TEST(ClipSourceSwap, RevertGivesBackTheOriginalWindowFileFactsAndKey) {
    TimelineState s;
    EditClip switched = originalClip(10, 5);
    const EditClip original = switched;
    ASSERT_TRUE(ClipSourceSwap::apply(replacement(9, 7), switched));
    EditClip untouched = originalClip(20, 5);
    // This clip has neither info nor key before the switch. Its revert must empty both again
    // rather than leave the info of the larger file behind.
    EditClip withoutFacts = originalClip(12, 2);
    withoutFacts.info.reset();
    withoutFacts.remoteKey.reset();
    ASSERT_TRUE(ClipSourceSwap::apply(replacement(9, 7), withoutFacts));
    s.mainClips = {switched, untouched, withoutFacts};

    // Only ids whose clip was really put back are returned: the untouched clip has no record and
    // the random id has no clip.
    const auto back = ClipSourceSwap::revert({untouched.id, switched.id, platform::Uuid::random()}, s);
    EXPECT_EQ(back, (std::vector<platform::Uuid>{switched.id}));
    EXPECT_EQ(s.mainClips[0], original);
    EXPECT_NEAR(s.mainClips[0].sourceStart, 10, 1e-9);
    EXPECT_NEAR(s.mainClips[0].markers[0].sourceTime, 12, 1e-9);
    EXPECT_EQ(s.mainClips[1], untouched);
    EXPECT_TRUE(s.mainClips[2].upscale) << "the other clip of the same upscale stays switched";

    EXPECT_EQ(ClipSourceSwap::revert({withoutFacts.id}, s), (std::vector<platform::Uuid>{withoutFacts.id}));
    EXPECT_FALSE(s.mainClips[2].info);
    EXPECT_FALSE(s.mainClips[2].remoteKey);
    EXPECT_FALSE(s.mainClips[2].upscale);
}

// The start stops at 0 but keys and markers take the whole delta: with -5 the start goes from 3 to
// 0 and the marker from 12 to 7.
TEST(ClipSourceSwap, AShiftMovesKeysAndMarkersByTheFullAmount) {
    struct Case {
        double delta;
        double sourceStart;
    } cases[] = {{0, 3}, {2.5, 5.5}, {-3, 0}, {-5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        EditClip clip = originalClip(3, 4);
        // The copy shares its marker storage with clip until one of them is written to, which the
        // check for a delta of 0 relies on.
        const EditClip before = clip;
        ClipSourceSwap::shift(clip, c.delta);
        EXPECT_DOUBLE_EQ(clip.sourceStart, c.sourceStart);
        EXPECT_DOUBLE_EQ(clip.markers[0].sourceTime, 12 + c.delta);
        EXPECT_DOUBLE_EQ(clip.volumeCurve.keys[0].time, 12 + c.delta);
        EXPECT_DOUBLE_EQ(clip.animation->opacity.keys[0].time, 12 + c.delta);
        EXPECT_EQ(clip.volumeCurve.keys[0].value, -6);
        EXPECT_EQ(clip.timelineStart, before.timelineStart);
        EXPECT_EQ(clip.sourceDuration, before.sourceDuration);
        if (c.delta == 0) {
            EXPECT_TRUE(clip.markers.sharesStorageWith(before.markers)) << "no shift copies nothing";
        }
    }
}
