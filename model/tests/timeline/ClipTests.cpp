/*
 * Pins down the rules of a single timeline clip: its length, fitted placement, crop, cutting,
 * audio fades, replacement of its file and separation of its sound. Much of this turns on keeping
 * two clocks apart: positions on the timeline, and times in the media, which run at the clip's
 * speed and carry its markers and keyframes. Replacing a file validates first and writes
 * afterwards, so a refusal leaves the clip as it was. The last test covers the storage that copies
 * of a clip share, which must split on the first write without affecting equality or the saved
 * form.
 */
#include "model/edits/ClipSourceSwap.h"
#include "model/timeline/AIToolFailure.h"
#include "model/timeline/ClipFileReplacement.h"
#include "model/timeline/EditClip.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <limits>

using namespace tavlen;

namespace {
MediaInfo media(double w, double h, double duration = 10, bool audio = true) {
    MediaInfo m;
    m.displaySize = {w, h};
    m.duration = duration;
    m.hasAudio = audio;
    return m;
}

// The duration is in media seconds, so at speed 2 a 10 s clip takes up 5 s of the timeline.
EditClip clip(double sourceDuration, double speed = 1, double start = 0) {
    EditClip c;
    c.sourceURL = "file:///media/clip.mov";
    c.sourceDuration = sourceDuration;
    c.speed = speed;
    c.timelineStart = start;
    return c;
}
}  // namespace

TEST(ClipTiming, TimelineDurationUsesSpeedFloor) {
    struct Case {
        double duration, speed, expected;
    };
    // Speeds below 0.05, and NaN, count as 0.05 when the length is worked out: 2 / 0.05 = 40 and 1
    // / 0.05 = 20.
    for (const Case c : {Case{2, 0.01, 40}, Case{1, 0, 20}, Case{1, -3, 20},
                         Case{1, std::numeric_limits<double>::quiet_NaN(), 20}, Case{8, 2, 4}})
        EXPECT_DOUBLE_EQ(clip(c.duration, c.speed).timelineDuration(), c.expected) << c.speed;
}

TEST(ClipTransitionTable, NamesAndMasks) {
    EXPECT_EQ(kAllClipTransitions.size(), 12u);
    EXPECT_FALSE(xfadeName(ClipTransition::none));
    EXPECT_EQ(*xfadeName(ClipTransition::pushUp), "slideup");
    EXPECT_EQ(displayName(ClipTransition::crossFade), "Cross dissolve");
    EXPECT_FALSE(json::fromRaw<ClipTransition>("None"));
    // Progress is held to 0..1, so 1.5 acts as 1 and -1 as 0. The rect starts as the full frame
    // and shrinks to nothing: a quarter of the way through, pushDown has given up 10 of 40 rows. A
    // cross dissolve masks nothing at any point checked here.
    EXPECT_EQ(maskRect(ClipTransition::wipeRight, 1.5, 100, 50), (TimelineRect{100, 0, 0, 50}));
    EXPECT_EQ(maskRect(ClipTransition::wipeRight, -1, 100, 50), (TimelineRect{0, 0, 100, 50}));
    EXPECT_EQ(maskRect(ClipTransition::pushDown, 0.25, 100, 40), (TimelineRect{0, 10, 100, 30}));
    EXPECT_EQ(maskRect(ClipTransition::crossFade, 0.5, 100, 40), (TimelineRect{0, 0, 100, 40}));
}

TEST(ClipGeometry, FittedPlacement) {
    EditClip c = clip(5);
    EXPECT_EQ(c.fittedPlacement(1080, 1920), (ClipPlacement{0.5, 0.5, 1, 1}));  // no info
    c.info = media(1920, 1080);
    const ClipPlacement p = c.fittedPlacement(1080, 1920);
    EXPECT_DOUBLE_EQ(p.width, 1);
    // Full width makes the picture 1080 * 1080 / 1920 = 607.5 px high, which is 607.5 / 1920 of
    // the canvas.
    EXPECT_DOUBLE_EQ(p.height, 0.31640625);
    c.info = media(1000, 1000);
    // The fields run top, bottom, leading, trailing, so this takes 30% off each side and nothing
    // off the height.
    c.crop = ClipCrop{0, 0, 0.3, 0.3};  // 400 px wide left
    const ClipPlacement cropped = c.fittedPlacement(1000, 1000);
    EXPECT_DOUBLE_EQ(cropped.width, 0.4);
    EXPECT_DOUBLE_EQ(cropped.height, 1);
    c.crop = ClipCrop{1e-13, 0, 0, 0};
    EXPECT_DOUBLE_EQ(c.fittedPlacement(1000, 1000).width, 1);
}

TEST(ClipGeometry, CompositingAndCoverage) {
    EditClip c = clip(5);
    // An audio fade does not touch the picture, and a rotation of 0.01 degrees is within
    // tolerance. An opacity of 0.998 is not.
    c.fadeInDuration = 1;
    EXPECT_FALSE(c.needsCompositing());
    c.rotationDegrees = 0.01;
    EXPECT_FALSE(c.needsCompositing());
    c.opacity = 0.998;
    EXPECT_TRUE(c.needsCompositing());

    EditClip full = clip(5);
    full.placement = ClipPlacement{0.5, 0.5, 1, 1};
    EXPECT_TRUE(full.coversCanvas(1920, 1080));
    full.placement->width = 0.999;
    EXPECT_FALSE(full.coversCanvas(1920, 1080));
    // Put back to full width so that the rotation alone decides the next check.
    full.placement->width = 1;
    full.rotationDegrees = 0.02;
    EXPECT_FALSE(full.coversCanvas(1920, 1080));

    EditClip still = clip(5);
    still.stillImageURL = "file:///media/logo.png";
    // The render's file name is what marks it as having alpha. Such a still may be see-through, so
    // it cannot count as covering the canvas even at full size.
    still.sourceURL = "file:///cache/logo-alpha-v1.mov";
    EXPECT_TRUE(still.hasAlphaRender());
    EXPECT_FALSE(still.coversCanvas(1920, 1080));
    still.sourceURL = "file:///cache/logo-v1.mov";
    EXPECT_FALSE(still.hasAlphaRender());
    // The name comes from the still image, not from its rendered movie in the cache.
    EXPECT_EQ(still.mediaName(), "logo");
    still.stillImageURL.reset();
    still.sourceURL = "file:///media/Voiceovers/Welcome%20to%20the%20harbour%20t.m4a";
    EXPECT_EQ(still.mediaName(), "Welcome to the harbour t");
}

TEST(ClipCropEditing, CenteredMaximumAndSetting) {
    const ClipCrop tall = ClipCrop::centered(9.0 / 16, 1920, 1080);
    // The visible width is 1080 * 9 / 16 = 607.5 px, or 0.31640625 of 1920; the rest is split
    // evenly between the two sides.
    EXPECT_DOUBLE_EQ(tall.leading, 0.341796875);
    EXPECT_DOUBLE_EQ(tall.trailing, 0.341796875);
    EXPECT_EQ(tall.top, 0);
    // This ratio would need 0.471875 off each side, but a side gives up at most 0.45, which keeps
    // a tenth of the picture visible.
    EXPECT_DOUBLE_EQ(ClipCrop::centered(0.1, 1920, 1080).leading, 0.45);
    EXPECT_EQ(ClipCrop::centered(0, 1920, 1080), ClipCrop{});

    ClipCrop c{0, 0.3, 0, 0};
    // An edge can go as far as the opposite one allows, less a sliver of 0.000001: 1 - 0.3 -
    // 0.000001. Without the sliver the visible part could reach zero height.
    EXPECT_DOUBLE_EQ(c.maximum(ClipCrop::Edge::top), 0.699999);
    EXPECT_DOUBLE_EQ(c.setting(ClipCrop::Edge::top, 0.9).top, 0.699999);
    EXPECT_EQ(c.setting(ClipCrop::Edge::top, -1).top, 0);
    EXPECT_EQ(c.setting(ClipCrop::Edge::top, 0.2).bottom, 0.3);

    // The right side ends a hair past 1. That much is accepted as rounding and gives a trailing
    // crop of 0 rather than a negative one, while ending at 1.01 is refused.
    const auto fromRect = ClipCrop::fromVisibleRect({0.1, 0.2, 0.9000000000005, 0.5});
    ASSERT_TRUE(fromRect);
    EXPECT_EQ(fromRect->trailing, 0);
    EXPECT_FALSE(ClipCrop::fromVisibleRect({0.1, 0.2, 0.91, 0.5}));
    EXPECT_FALSE(ClipCrop::fromVisibleRect({-0.1, 0, 0.5, 0.5}));
    EXPECT_FALSE(ClipCrop::fromVisibleRect({0, 0, 0, 0.5}));
}

TEST(ClipSplit, HeadAndTail) {
    EditClip c = clip(10, 2, 10);
    c.sourceStart = 1;
    c.transitionAfter = ClipTransition::crossFade;
    c.transitionDuration = 0.7;
    c.fadeOutDuration = 1;
    c.videoFadeOutDuration = 1;
    c.presetAnimation = {ClipPresetKind::fade, ClipPresetKind::zoom, 0.6};
    c.linkGroup = platform::Uuid::random();
    ClipMarker m;
    m.sourceTime = 6;
    c.markers = {m};

    // The clip spans 10 to 15 on the timeline. Cutting at 12 is 2 s in, which at speed 2 uses 4 s
    // of media: the head gets media 1 to 5 and the tail 5 to 11.
    const auto parts = c.splitTail(12);
    ASSERT_TRUE(parts);
    const auto& [head, tail] = *parts;
    EXPECT_EQ(head.id, c.id);
    EXPECT_DOUBLE_EQ(head.sourceDuration, 4);
    // The transition leads to the next clip, so it moves to the tail; between head and tail there
    // is none.
    EXPECT_EQ(head.transitionAfter, ClipTransition::none);
    EXPECT_EQ(head.fadeOutDuration, 1);
    EXPECT_EQ(head.presetAnimation.exit, ClipPresetKind::zoom);
    EXPECT_NE(tail.id, c.id);
    EXPECT_DOUBLE_EQ(tail.sourceStart, 5);
    EXPECT_DOUBLE_EQ(tail.sourceDuration, 6);
    EXPECT_EQ(tail.timelineStart, 12);
    EXPECT_EQ(tail.transitionAfter, ClipTransition::crossFade);
    EXPECT_EQ(tail.transitionDuration, 0.7);
    // The fade-out times and the preset stay with the head, and the tail gets none.
    EXPECT_EQ(tail.fadeOutDuration, 0);
    EXPECT_EQ(tail.videoFadeOutDuration, 0);
    EXPECT_TRUE(tail.presetAnimation.isNone());
    EXPECT_EQ(tail.linkGroup, c.linkGroup);
    // Both halves keep the full marker list. Which half a marker belongs to follows from
    // containsSourceTime, so 6 falls in the tail alone.
    EXPECT_EQ(tail.markers, c.markers);
    EXPECT_EQ(head.markers, c.markers);
    EXPECT_TRUE(tail.containsSourceTime(6));
    EXPECT_FALSE(head.containsSourceTime(6));

    // Both ends of the clip, a time on either side of it, and NaN: a cut has to leave some length
    // in each half.
    for (double t : {10.0, 15.0, 9.0, 20.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(c.splitTail(t)) << t;
}

TEST(ClipSplit, ASpeedOfZeroOrBelowCannotBeCut) {
    // The cut measures media with the stored speed, not the 0.05 floor of the clip's length.
    struct Case {
        double speed;
        double at;
        bool cuts;
    };
    // At 0.01 the clip is 1 / 0.05 = 20 s long and the cut at 10 gives the head 10 * 0.01 = 0.1 s
    // of media. At 0 or -1 the head would get none, or less than none.
    const Case cases[] = {{0, 10, false}, {-1, 10, false}, {0.01, 10, true}};
    for (const Case& c : cases) {
        const auto parts = clip(1, c.speed).splitTail(c.at);
        EXPECT_EQ(parts.has_value(), c.cuts) << c.speed;
        if (parts) {
            EXPECT_DOUBLE_EQ(parts->first.sourceDuration, c.at * c.speed) << c.speed;
        }
    }
}

TEST(ClipAudioMix, FadesAndDetachedTwin) {
    EditClip c = clip(4, 2);
    c.fadeInDuration = 3;
    c.fadeOutDuration = 1;
    // The clip lasts 4 / 2 = 2 s on the timeline, so the fades are capped to 2 and 1 and then
    // scaled by 2/3 to fit together.
    const FadeWindow f = c.clampedAudioFades();
    EXPECT_NEAR(f.fadeIn, 4.0 / 3, 1e-12);
    EXPECT_NEAR(f.fadeOut, 2.0 / 3, 1e-12);

    c.crop = ClipCrop{0.1, 0, 0, 0};
    c.animation = ClipAnimation{};
    c.animation.edit().opacity = KeyframeTrack({{0, 1}});
    c.presetAnimation = {ClipPresetKind::fade, ClipPresetKind::none, 0.3};
    c.volumeCurve = KeyframeTrack({{1, -6}});
    c.soundScene = SoundScene{SoundSceneKind::hall, 0.5, 0.1, 0.2};
    c.info = media(1920, 1080, 12);
    const platform::Uuid group = platform::Uuid::random();
    const EditClip twin = c.detachedAudioClip(group);
    EXPECT_NE(twin.id, c.id);
    EXPECT_TRUE(twin.isAudioOnly);
    EXPECT_EQ(twin.linkGroup, group);
    // Crop, animation and preset act on the picture and are dropped; the volume curve and sound
    // scene are carried over.
    EXPECT_FALSE(twin.crop);
    EXPECT_FALSE(twin.animation);
    EXPECT_TRUE(twin.presetAnimation.isNone());
    EXPECT_EQ(twin.volumeCurve, c.volumeCurve);
    EXPECT_EQ(twin.soundScene, c.soundScene);
    // This is the length of the whole file from its media info, not the 4 s that the clip uses.
    EXPECT_EQ(twin.audioAssetDuration, 12);
    EXPECT_EQ(twin.transitionDuration, 0.5);
}

TEST(ClipFileReplacementRules, RefusalsInOrder) {
    EditClip sound = clip(6);
    sound.isAudioOnly = true;
    sound.sourceURL = "file:///media/voice.wav";
    EditClip picture = clip(6);
    picture.sourceURL = "file:///media/shot.mov";
    ClipFileReplacement image{"file:///media/photo.png", ClipFileReplacement::Kind::image, 0, media(800, 600), false, {}};
    ClipFileReplacement silent{"file:///media/silent.mov", ClipFileReplacement::Kind::video, 10, media(1920, 1080), false, {}};
    ClipFileReplacement audio{"file:///media/music.mp3", ClipFileReplacement::Kind::audio, 10, {}, true, {}};
    ClipFileReplacement video{"file:///media/new.mov", ClipFileReplacement::Kind::video, 10, media(1920, 1080), true, {}};
    // A file's name is quoted as the person wrote it, not as its URL escapes it.
    ClipFileReplacement silentSpaced{"file:///media/mute%20movie.mov", ClipFileReplacement::Kind::video, 10,
                                     media(1920, 1080), false, {}};
    ClipFileReplacement shortSpaced{"file:///media/short%20take%C3%A9.mov", ClipFileReplacement::Kind::video, 3,
                                    media(1920, 1080), true, {}};

    struct Case {
        EditClip clip;
        const ClipFileReplacement* r;
        double sourceIn;
        const char* message;
    };
    // Just past the 60 s limit by more than the small tolerance; a clip of 60.04 s is accepted and
    // trimmed in a later test.
    EditClip longClip = clip(60.06);
    EditClip library = sound;
    // Even with a remoteKey, the message names the clip by its file, so the refusal quotes a1b2c3.
    library.sourceURL = "file:///cache/library/a1b2c3.m4a";
    library.remoteKey = "lib-7";
    // The messages are compared word for word, as the caller gets no other details. For the length
    // rule, 4.06 + 6 = 10.06 s runs more than the tolerance past the end of a 10 s file.
    const Case cases[] = {
        {library, &image, 0, "a1b2c3 is a sound clip; give it an audio or video file, not an image."},
        {sound, &image, 0, "voice is a sound clip; give it an audio or video file, not an image."},
        {sound, &silent, 0, "silent.mov has no sound."},
        {picture, &audio, 0, "shot has a picture; give it a video or image file (add sound with add_clips)."},
        {picture, &video, -0.05, "source_in cannot be negative."},
        {longClip, &image, 0, "An image can show for at most 60 s; this clip is 60.06 s. Trim it first."},
        {picture, &video, 4.06,
         "new.mov is 10.00 s long; from 4.06 s in it, this clip needs 6.00 s. Use an earlier source_in, a longer "
         "file, or trim the clip first."},
        {sound, &silentSpaced, 0, "mute movie.mov has no sound."},
        {picture, &shortSpaced, 0,
         "short take\xC3\xA9.mov is 3.00 s long; from 0.00 s in it, this clip needs 6.00 s. Use an earlier source_in, a "
         "longer file, or trim the clip first."},
    };
    for (const auto& c : cases) {
        // The replacement works on a copy, so the original is there to compare with after the
        // throw.
        EditClip target = c.clip;
        try {
            c.r->apply(target, c.sourceIn, 60);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const AIToolFailure& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_FALSE(e.details().has_value());
        }
        EXPECT_EQ(target, c.clip) << "a refusal leaves the clip unchanged";
    }
}

TEST(ClipFileReplacementRules, AppliesAndShiftsSourceTimes) {
    EditClip c = clip(6);
    c.sourceStart = 2;
    c.remoteKey = "lib-1";
    c.upscale = ClipUpscaleRecord{"file:///media/orig.mov"};
    ClipMarker m;
    m.sourceTime = 3;
    c.markers = {m};
    c.animation = ClipAnimation{};
    c.animation.edit().centerX = KeyframeTrack({{2.5, 0.1}});
    c.volumeCurve = KeyframeTrack({{4, -3}});
    ClipFileReplacement video{"file:///media/new.mov", ClipFileReplacement::Kind::video, 11.03, media(1280, 720), true, {}};

    EditClip moved = c;
    // The clip's start in the media goes from 2 to 5, so the marker, the keyframe and the volume
    // point all move 3 s later and keep their place relative to the clip's start.
    video.apply(moved, 5, 60);
    EXPECT_EQ(moved.sourceStart, 5);
    EXPECT_DOUBLE_EQ(moved.sourceDuration, 6);
    EXPECT_EQ(moved.markers[0].sourceTime, 6);
    EXPECT_EQ(moved.animation->centerX.keys[0].time, 5.5);
    EXPECT_EQ(moved.volumeCurve.keys[0].time, 7);
    // The upscale record and remote key describe the old file, so they must not outlive it; the id
    // stays, as it is still the same clip.
    EXPECT_FALSE(moved.upscale);
    EXPECT_FALSE(moved.remoteKey);
    EXPECT_EQ(moved.id, c.id);

    EditClip nearEnd = clip(6);
    video.duration = 10;
    // 4.03 + 6 passes the end by 0.03 s, which is tolerated, and the clip is shortened to the
    // media that exists.
    video.apply(nearEnd, 4.03, 60);
    EXPECT_DOUBLE_EQ(nearEnd.sourceDuration, 10 - 4.03);
    EditClip slightlyNegative = clip(6);
    video.apply(slightlyNegative, -0.03, 60);
    EXPECT_EQ(slightlyNegative.sourceStart, 0);

    EditClip still = clip(60.04);
    ClipFileReplacement image{"file:///media/photo.png", ClipFileReplacement::Kind::image, 0, media(800, 600), false,
                              std::string("file:///cache/photo-v1.mov")};
    image.apply(still, -5, 60);  // an image ignores source_in
    EXPECT_EQ(still.sourceDuration, 60);
    // The clip plays the rendered movie and remembers the picture it was made from.
    EXPECT_EQ(still.sourceURL, "file:///cache/photo-v1.mov");
    EXPECT_EQ(still.stillImageURL, "file:///media/photo.png");
}

TEST(ClipFileReplacementRules, PictureChangeNote) {
    EditClip before = clip(5), after = clip(5);
    before.info = media(1920, 1080);
    // Smaller, but still 16:9, so the old crop and placement still fit and no note is given.
    after.info = media(1280, 720);
    EXPECT_FALSE(ClipFileReplacement::pictureChangeNote(before, after));
    after.info = media(1080, 1920);
    // Messages are built without the locale: a decimal-comma locale must not leak in.
    const char* old = std::setlocale(LC_ALL, "de_DE.UTF-8");
    const auto note = ClipFileReplacement::pictureChangeNote(before, after);
    // Restored before the assertion below, which would otherwise leave the test early with the
    // locale still changed.
    if (old) std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(note);
    // The literal is broken after each \x97 because a hex escape takes in every hex digit that
    // follows, and the next character is a 1.
    EXPECT_EQ(*note,
              "The new picture is 1080\xC3\x97"
              "1920 (was 1920\xC3\x97"
              "1080): the clip keeps its old crop and placement, so call edit_clip fit=fill (or fit) again if it "
              "should fill the frame.");
    after.isAudioOnly = true;
    EXPECT_FALSE(ClipFileReplacement::pictureChangeNote(before, after));
}

TEST(SeparatedSound, DetachOnceAndFindPartner) {
    TimelineState s;
    EditClip v = clip(5);
    v.info = media(1920, 1080, 5, true);
    const platform::Uuid group = platform::Uuid::random();
    v.linkGroup = group;
    s.mainClips = {v};
    // Mutes the video clip and puts its sound in a new audio lane. A link group that is already
    // there is reused, so clips linked earlier stay linked.
    const auto audioID = s.detachAudio(v.id);
    ASSERT_TRUE(audioID);
    EXPECT_TRUE(s.mainClips[0].isMuted);
    EXPECT_EQ(s.mainClips[0].linkGroup, group);
    ASSERT_EQ(s.audioTracks.size(), 1u);
    EXPECT_EQ(s.audioTracks[0].clips[0].linkGroup, group);
    EXPECT_EQ(s.detachedAudio(v.id)->id, *audioID);
    const TimelineState before = s;
    // Muting is what stops a second copy of the sound; the refused call must not alter the state
    // either.
    EXPECT_FALSE(s.detachAudio(v.id));  // muted now
    EXPECT_EQ(s, before);

    TimelineState silent;
    EditClip noSound = clip(5);
    noSound.info = media(1920, 1080, 5, false);
    silent.mainClips = {noSound};
    EXPECT_FALSE(silent.detachAudio(noSound.id));
    EXPECT_FALSE(silent.detachedAudio(noSound.id));
}

// A clip's URL and markers are shared between copies: writing one copy must leave the
// other as it was, and equality stays a comparison of values.
TEST(ClipSharedParts, WritingOneCopyLeavesTheOther) {
    EditClip c = clip(6);
    ClipMarker m;
    m.sourceTime = 3;
    m.text = "keep";
    c.markers = {m};
    const EditClip copy = c;
    // Unless storage really is shared at this point, the writes below prove nothing.
    EXPECT_TRUE(c.sourceURL.sharesStorageWith(copy.sourceURL));
    EXPECT_TRUE(c.markers.sharesStorageWith(copy.markers));

    ClipSourceSwap::shift(c, 1);
    c.markers.edit().push_back(ClipMarker{});
    c.replaceMediaURL("file:///media/clip.mov", "file:///media/other.mov");
    EXPECT_EQ(copy.markers.size(), 1u);
    EXPECT_EQ(copy.markers[0].sourceTime, 3);
    EXPECT_EQ(copy.sourceURL, "file:///media/clip.mov");
    EXPECT_EQ(c.markers.size(), 2u);
    EXPECT_EQ(c.markers[0].sourceTime, 4);
    EXPECT_EQ(c.sourceURL, "file:///media/other.mov");

    // Equal values in separate storage are equal; an emptied list equals one never set.
    EditClip same = copy;
    // Built from a plain string to force separate storage holding the same value.
    same.sourceURL = std::string(copy.sourceURL.get());
    same.markers = std::vector<ClipMarker>(copy.markers.get());
    EXPECT_FALSE(same.sourceURL.sharesStorageWith(copy.sourceURL));
    EXPECT_EQ(same, copy);
    EditClip emptied = clip(6), plain = clip(6);
    // Each clip has an id of its own, so it has to be matched before the two can compare equal.
    emptied.id = plain.id;
    emptied.markers = {m};
    emptied.markers.edit().clear();
    EXPECT_EQ(emptied, plain);
    EXPECT_TRUE(emptied.markers.empty());

    // The saved form is the plain value's.
    const json::Json j = copy.toJson();
    EXPECT_EQ(j.at("sourceURL"), "file:///media/clip.mov");
    EXPECT_EQ(j.at("markers").size(), 1u);
    EXPECT_EQ(EditClip::fromJson(j), copy);
    // An empty marker list is left out of the saved form altogether.
    EXPECT_FALSE(plain.toJson().contains("markers"));
}
