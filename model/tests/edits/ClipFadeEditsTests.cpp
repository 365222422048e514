/*
 * Checks the edits that set presets, fades, speed, volume and mute on a clip, and the question
 * whether its sound can be detached. Some calls work on a bare clip or number, the others find
 * their clips in a TimelineState by id. A state holds copies of the clips put into it, so a clip
 * is set up first and results are read back from the state, not from the local clip.
 */
#include "model/edits/ClipFadeEdits.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavlen;
using namespace tavlen::testing;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

// A finite fade above zero is kept (1.2 stays 1.2), while 0, -1 and NaN are replaced by 0.6 s.
// Choosing none sets the fade of that end to 0.
TEST(ClipFadeEdits, PresetGivesAFadeWindowOnlyWhenNeeded) {
    struct Case {
        ClipPresetKind kind;
        bool exit;
        double fadeBefore;
        double fadeAfter;
    } cases[] = {
        {ClipPresetKind::rise, false, 0, 0.6},  {ClipPresetKind::rise, false, 1.2, 1.2},
        {ClipPresetKind::pop, false, -1, 0.6},  {ClipPresetKind::fade, false, kNaN, 0.6},
        {ClipPresetKind::none, false, 0.8, 0},  {ClipPresetKind::zoom, true, 0, 0.6},
        {ClipPresetKind::wipe, true, 2.5, 2.5}, {ClipPresetKind::none, true, 0.4, 0},
    };
    for (const Case& c : cases) {
        EditClip clip = makeClip(0, 10);
        // Both ends start with different presets, and the end that is not edited gets a fade of
        // 0.9 s, so a write to the wrong end shows up in the checks below.
        clip.presetAnimation.entrance = ClipPresetKind::fade;
        clip.presetAnimation.exit = ClipPresetKind::pop;
        clip.presetAnimation.intensity = 0.3;
        (c.exit ? clip.videoFadeOutDuration : clip.videoFadeInDuration) = c.fadeBefore;
        (c.exit ? clip.videoFadeInDuration : clip.videoFadeOutDuration) = 0.9;
        ClipFadeEdits::setPreset(clip, c.kind, c.exit);
        SCOPED_TRACE(std::string(rawValue(c.kind)) + (c.exit ? " exit" : " entrance"));
        EXPECT_EQ(c.exit ? clip.presetAnimation.exit : clip.presetAnimation.entrance, c.kind);
        EXPECT_DOUBLE_EQ(c.exit ? clip.videoFadeOutDuration : clip.videoFadeInDuration, c.fadeAfter);
        // The other end and the intensity stay as they were.
        EXPECT_EQ(c.exit ? clip.presetAnimation.entrance : clip.presetAnimation.exit,
                  c.exit ? ClipPresetKind::fade : ClipPresetKind::pop);
        EXPECT_DOUBLE_EQ(c.exit ? clip.videoFadeInDuration : clip.videoFadeOutDuration, 0.9);
        EXPECT_DOUBLE_EQ(clip.presetAnimation.intensity, 0.3);
    }
}

TEST(ClipFadeEdits, PresetOnAListSkipsUnknownIDsAndFindsLaneClips) {
    TimelineState s;
    const EditClip a = makeClip(0, 5), b = makeClip(0, 5);
    s.mainClips = {a};
    s.overlayTracks = {laneOf({b})};
    // The random id matches no clip and must be passed over without stopping the other two, one on
    // the main track and one in an overlay lane.
    ClipFadeEdits::setPresetAnimation(s, ClipPresetKind::rise, false, {a.id, platform::Uuid::random(), b.id});
    EXPECT_EQ(s.mainClips[0].presetAnimation.entrance, ClipPresetKind::rise);
    EXPECT_EQ(s.overlayTracks[0].clips[0].presetAnimation.entrance, ClipPresetKind::rise);
    EXPECT_DOUBLE_EQ(s.overlayTracks[0].clips[0].videoFadeInDuration, 0.6);
}

// The rules treat bad input differently. Intensity is held to 0 ... 1 but turns NaN and infinity
// into 0.6; a live fade turns both into 0 and keeps 40 unchanged; speed is held to 0.1 ... 8 with
// NaN as 0.1, and volume to 0 ... 2 with NaN as 1.
TEST(ClipFadeEdits, NumbersAreClampedAsStored) {
    struct Case {
        const char* what;
        double (*rule)(double);
        double in;
        double out;
    } cases[] = {
        {"intensity", ClipFadeEdits::safeIntensity, 5, 1},       {"intensity", ClipFadeEdits::safeIntensity, -1, 0},
        {"intensity", ClipFadeEdits::safeIntensity, kNaN, 0.6},  {"intensity", ClipFadeEdits::safeIntensity, kInf, 0.6},
        {"intensity", ClipFadeEdits::safeIntensity, 0.35, 0.35}, {"live fade", ClipFadeEdits::liveFadeValue, -2, 0},
        {"live fade", ClipFadeEdits::liveFadeValue, kInf, 0},    {"live fade", ClipFadeEdits::liveFadeValue, kNaN, 0},
        {"live fade", ClipFadeEdits::liveFadeValue, 40, 40},     {"speed", ClipFadeEdits::clampedSpeed, 0.05, 0.1},
        {"speed", ClipFadeEdits::clampedSpeed, 10, 8},           {"speed", ClipFadeEdits::clampedSpeed, 0.1, 0.1},
        {"speed", ClipFadeEdits::clampedSpeed, 2.5, 2.5},        {"speed", ClipFadeEdits::clampedSpeed, kNaN, 0.1},
        {"volume", ClipFadeEdits::clampedVolume, 3, 2},          {"volume", ClipFadeEdits::clampedVolume, -0.5, 0},
        {"volume", ClipFadeEdits::clampedVolume, 0.7, 0.7},      {"volume", ClipFadeEdits::clampedVolume, kNaN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.in));
        EXPECT_DOUBLE_EQ(c.rule(c.in), c.out);
    }
}

TEST(ClipFadeEdits, IntensityAndFadesLeaveThePresetsAlone) {
    TimelineState s;
    EditClip a = makeClip(0, 5);
    a.presetAnimation.entrance = ClipPresetKind::zoom;
    a.videoFadeInDuration = 0.6;
    s.mainClips = {a};
    ClipFadeEdits::setPresetIntensity(s, 9, {a.id});
    EXPECT_DOUBLE_EQ(s.mainClips[0].presetAnimation.intensity, 1);
    EXPECT_EQ(s.mainClips[0].presetAnimation.entrance, ClipPresetKind::zoom);
    // The 40 s fade is longer than the 5 s clip and is still stored as given; the setter does not
    // cut it to the clip's length.
    ClipFadeEdits::setVideoFade(s, 40, false, {a.id});
    EXPECT_DOUBLE_EQ(s.mainClips[0].videoFadeInDuration, 40);
    EXPECT_EQ(s.mainClips[0].presetAnimation.entrance, ClipPresetKind::zoom);
    // Sound fades have their own fields, apart from the video fades. True picks the end of the
    // clip, so the fade-in stays 0.
    ClipFadeEdits::setAudioFade(s, 1.5, true, a.id);
    EXPECT_DOUBLE_EQ(s.mainClips[0].fadeOutDuration, 1.5);
    EXPECT_DOUBLE_EQ(s.mainClips[0].fadeInDuration, 0);
    ClipFadeEdits::setVolume(s, 3, a.id);
    EXPECT_DOUBLE_EQ(s.mainClips[0].volume, 2);
    ClipFadeEdits::setMuted(s, true, a.id);
    EXPECT_TRUE(s.mainClips[0].isMuted);
}

TEST(ClipFadeEdits, SpeedReachesLinkPartnersOnlyWithLinkage) {
    TimelineState s;
    EditClip video = makeClip(0, 10), audio = makeClip(0, 10), other = makeClip(10, 5);
    const platform::Uuid group = platform::Uuid::random();
    // The shared group must be set before the clips are copied into the state. The clip named
    // other is given none, so its targets are just itself even with linkage on.
    video.linkGroup = audio.linkGroup = group;
    s.mainClips = {video, other};
    s.audioTracks = {laneOf({audio})};
    EXPECT_EQ(ClipFadeEdits::speedTargets(s, video.id, true), (std::set<platform::Uuid>{video.id, audio.id}));
    EXPECT_EQ(ClipFadeEdits::speedTargets(s, video.id, false), (std::set<platform::Uuid>{video.id}));
    EXPECT_EQ(ClipFadeEdits::speedTargets(s, other.id, true), (std::set<platform::Uuid>{other.id}));
    ClipFadeEdits::setSpeed(s, 2, ClipFadeEdits::speedTargets(s, video.id, true));
    EXPECT_DOUBLE_EQ(s.mainClips[0].speed, 2);
    EXPECT_DOUBLE_EQ(s.audioTracks[0].clips[0].speed, 2);
    EXPECT_DOUBLE_EQ(s.mainClips[1].speed, 1);
    // Start and source window stay; the length follows the speed.
    EXPECT_DOUBLE_EQ(s.mainClips[0].sourceDuration, 10);
    // 10 s of source played at speed 2 take 10 / 2 = 5 s on the timeline.
    EXPECT_DOUBLE_EQ(s.mainClips[0].timelineDuration(), 5);
}

// Each failing row breaks a single one of four conditions: the clip is not audio-only, is not
// muted, has info, and that info reports sound.
TEST(ClipFadeEdits, OnlyAClipWithAudibleSoundCanDetachIt) {
    struct Case {
        const char* what;
        bool audioOnly, hasInfo, hasAudio, muted;
        bool qualifies;
    } cases[] = {
        {"video with sound", false, true, true, false, true}, {"audio-only clip", true, true, true, false, false},
        {"muted clip", false, true, true, true, false},       {"no probed info", false, false, true, false, false},
        {"silent source", false, true, false, false, false},
    };
    for (const Case& c : cases) {
        TimelineState s;
        EditClip clip = makeClip(0, 5);
        clip.isAudioOnly = c.audioOnly;
        clip.isMuted = c.muted;
        // In the row without info, hasAudio is true but has no effect, because it reaches the clip
        // only through videoInfo.
        if (c.hasInfo) clip.info = videoInfo(1920, 1080, c.hasAudio);
        s.mainClips = {clip};
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ClipFadeEdits::canDetachAudio(s, clip.id), c.qualifies);
    }
    EXPECT_FALSE(ClipFadeEdits::canDetachAudio(TimelineState{}, platform::Uuid::random()));
}
