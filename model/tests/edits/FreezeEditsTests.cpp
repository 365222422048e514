// Freeze frames on timeline values: which clips may be frozen where, the target at the
// playhead, the still clip's fields, the insertion with its cut and ripple, and the names.
#include "model/edits/FreezeEdits.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavlen;
using namespace tavlen::testing;
namespace FE = tavlen::FreezeEdits;

namespace {

// The 10 s duration and the audio flag come from videoInfo. Only the size, codec and frame rate
// are set here, so the metadata duration stays 10 s however long a clip built on it is.
MediaInfo movieInfo(double fps) {
    MediaInfo i = videoInfo(1280, 720);
    i.videoCodec = "h264";
    i.frameRate = fps;
    return i;
}

// At the default 25 fps one frame lasts 0.04 s, and the sliver case of the insertion test is
// measured against that length.
EditClip video(double start, double length, double fps = 25) {
    EditClip c = makeClip(start, length);
    c.info = movieInfo(fps);
    return c;
}

// The still has no timeline start, because insertFreeze has to place it at the cut. The tests read
// its position back from the track.
EditClip stillOf(double length) {
    EditClip s;
    s.sourceURL = "file:///cache/still.mov";
    s.sourceDuration = length;
    return s;
}

// The starts come out in stored order, so comparing them with an expected list checks the order of
// the clips as well as their times.
std::vector<double> starts(const std::vector<EditClip>& clips) {
    std::vector<double> out;
    for (const EditClip& c : clips) out.push_back(c.timelineStart);
    return out;
}

}  // namespace

TEST(FreezeEligibility, RefusesWhatHasNoFrameOfItsOwnThere) {
    TimelineState s;
    EditClip a = video(0, 4), b = video(4, 4);
    a.transitionAfter = ClipTransition::crossFade;
    a.transitionDuration = 1;
    s.mainClips = {a, b};
    EditClip lane = video(3, 3);
    s.overlayTracks = {laneOf({lane})};
    EditClip hiddenLane = video(0, 6);
    EditLane hidden = laneOf({hiddenLane});
    hidden.isHidden = true;
    s.overlayTracks.push_back(hidden);

    // The change is made before the clip goes into the state, so the state and the clip passed to
    // canFreeze agree. The clip is then alone on the main track, which keeps the fade between a
    // and b from being the cause of a refusal.
    auto variant = [&](auto change) {
        EditClip c = video(0, 4);
        change(c);
        TimelineState t = s;
        t.mainClips = {c};
        return std::make_pair(t, c);
    };
    struct Case {
        const char* what;
        std::pair<TimelineState, EditClip> subject;
        double t;
        bool can;
    };
    // The clip that the state does not hold has the same times as a but an id of its own, so
    // matching times are not enough to make it eligible.
    const Case cases[] = {
        {"a plain video clip", {s, a}, 1, true},
        {"its very start", {s, a}, 0, true},
        {"its end is outside", {s, b}, 8, false},
        {"inside the cross fade on V1", {s, a}, 3.8, false},
        {"inside the cross fade, past the cut", {s, b}, 4.3, false},
        {"just outside the fade's span", {s, a}, 3.4, true},
        {"an overlay clip at the fade's time", {s, lane}, 3.8, true},
        {"a clip on a hidden lane", {s, hiddenLane}, 1, false},
        {"audio only", variant([](EditClip& c) { c.isAudioOnly = true; }), 1, false},
        {"an image or earlier freeze", variant([](EditClip& c) { c.stillImageURL = "file:///a.png"; }), 1, false},
        {"waiting for its conversion", variant([](EditClip& c) { c.needsStillConversion = true; }), 1, false},
        {"a hidden clip", variant([](EditClip& c) { c.isHidden = true; }), 1, false},
        {"a clip the state does not hold", {s, video(0, 4)}, 1, false},
        {"a time that is not a number", {s, a}, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(FE::canFreeze(c.subject.first, c.subject.second, c.t), c.can) << c.what;

    // Clip a at 1 s is accepted in the first case, so the hidden main track is the only thing that
    // can refuse it here.
    TimelineState hiddenMain = s;
    hiddenMain.mainHidden = true;
    EXPECT_FALSE(FE::canFreeze(hiddenMain, a, 1)) << "a hidden main track";
}

// Where clips touch, the span is centred on the cut and as long as the transition: 4 ± 0.5 s.
// Where they overlap, the overlap itself is the span: b runs to 8 s and c starts at 7 s, so the
// stored 0.5 s does not count. Both ends have a small tolerance: 0.5 ms outside still counts as
// inside, 2 ms does not.
TEST(FreezeEligibility, TransitionSpansOfTouchingAndOverlappingClips) {
    TimelineState s;
    EditClip a = video(0, 4), b = video(4, 4), c = video(7, 4);
    a.transitionAfter = ClipTransition::crossFade;
    a.transitionDuration = 1;  // touching: [3.5, 4.5]
    b.transitionAfter = ClipTransition::wipeLeft;
    b.transitionDuration = 0.5;  // overlapping by 1 s: [7, 8]
    s.mainClips = {a, b, c};
    for (auto [t, inside] : std::initializer_list<std::pair<double, bool>>{
             {3.4995, true}, {3.498, false}, {4.5, true}, {4.502, false}, {7.2, true}, {8.0005, true}, {8.01, false}})
        EXPECT_EQ(FE::isInsideMainTransition(s, t), inside) << t;
    // With the transition gone from a, the cut at 4 s has no span left. The one between b and c
    // starts only at 7 s.
    s.mainClips.edit(0).transitionAfter = ClipTransition::none;
    EXPECT_FALSE(FE::isInsideMainTransition(s, 4));
}

// The main clip covers 0 to 4 s and both overlays 1 to 3 s. A selection counts only where the
// selected clip lies under the playhead, so at 3.5 s the choice falls back to the main track. Two
// selected candidates give no target instead of an arbitrary one.
TEST(FreezeTarget, PrefersTheOneSelectedClipAndRefusesTwo) {
    TimelineState s;
    EditClip main = video(0, 4), over = video(1, 2), over2 = video(1, 2);
    s.mainClips = {main};
    s.overlayTracks = {laneOf({over}), laneOf({over2})};
    EditSelection none;
    EXPECT_EQ(FE::freezeTarget(s, none, 1.5)->id, main.id) << "no selection: the main-track clip";
    EditSelection one;
    one.clipIDs = {over.id};
    EXPECT_EQ(FE::freezeTarget(s, one, 1.5)->id, over.id) << "the selected overlay wins";
    EXPECT_EQ(FE::freezeTarget(s, one, 3.5)->id, main.id) << "the selected clip is not under the playhead";
    EditSelection two;
    two.clipIDs = {over.id, over2.id};
    EXPECT_FALSE(FE::freezeTarget(s, two, 1.5)) << "two selected clips under the playhead";
    EXPECT_FALSE(FE::freezeTarget(s, none, 5)) << "nothing there";
    // Both overlays still lie under 1.5 s, yet neither replaces the main clip that can no longer
    // be frozen. Without a selection, overlays are not considered.
    s.mainClips.edit(0).isAudioOnly = true;
    EXPECT_FALSE(FE::freezeTarget(s, none, 1.5)) << "the candidate cannot be frozen";
}

// For a cut at 1.5 s with a 2 s still, the head covers 0 to 1.5, the still 1.5 to 3.5 and the tail
// 3.5 to 6, and the next clip moves from 4 to 6. At cut 0 there is no head, so the whole clip
// moves behind the still.
TEST(FreezeInsert, CutsRipplesAndKeepsTheTransitionOnTheTail) {
    struct Case {
        const char* what;
        double cut;
        std::vector<double> starts;  // of the track afterwards
        std::size_t stillIndex;
    };
    const Case cases[] = {
        {"in the middle", 1.5, {0, 1.5, 3.5, 6}, 1},
        {"at the clip's start: nothing is cut", 0, {0, 2, 6}, 0},
        // 0.02 s is less than a 25 fps frame: the sliver goes and the rest moves by 2 − 0.02.
        {"a sliver before the end", 3.98, {0, 3.98, 5.98}, 1},
    };
    for (const Case& c : cases) {
        TimelineState s;
        EditClip a = video(0, 4), b = video(4, 3);
        if (std::string(c.what) != "a sliver before the end") {
            a.transitionAfter = ClipTransition::crossFade;
            b.timelineStart = 4;
        }
        s.mainClips = {a, b};
        EditClip still = stillOf(2);
        FE::insertFreeze(s, still, a.id, c.cut);
        const std::vector<EditClip> clips = s.clips(TrackSlot::main());
        EXPECT_EQ(starts(clips), c.starts) << c.what;
        // This has to stop the test on failure, since the next line indexes the list with
        // stillIndex.
        ASSERT_GT(clips.size(), c.stillIndex) << c.what;
        EXPECT_EQ(clips[c.stillIndex].id, still.id) << c.what;
        // Only a cut past the start leaves a head. With cut 0 the first clip is the still itself.
        if (c.cut > 0) {
            EXPECT_EQ(clips[0].id, a.id) << "the head keeps the id: " << c.what;
            EXPECT_NEAR(clips[0].sourceDuration, c.cut, 1e-9) << c.what;
            EXPECT_EQ(clips[0].transitionAfter, ClipTransition::none) << c.what;
        }
        // The tail is a new clip with its own id that goes on in the source where the head
        // stopped. It takes over the transition because it, not the head, now touches the
        // following clip.
        if (std::string(c.what) == "in the middle") {
            EXPECT_NE(clips[2].id, a.id);
            EXPECT_NEAR(clips[2].sourceStart, 1.5, 1e-9);
            EXPECT_EQ(clips[2].transitionAfter, ClipTransition::crossFade) << "the tail keeps the transition";
        }
    }
}

TEST(FreezeInsert, WorksOnTheClipsOwnLaneOnly) {
    TimelineState s;
    EditClip main = video(0, 10), lane = video(2, 4), later = video(7, 1);
    s.mainClips = {main};
    s.overlayTracks = {laneOf({lane, later})};
    EditClip still = stillOf(1.5);
    FE::insertFreeze(s, still, lane.id, 3);
    // The lane clip is split at 3 s and its tail runs from 4.5 to 7.5 s. The later clip moves from
    // 7 to 8.5 s by the full still length, so the 1 s gap before it survives.
    EXPECT_EQ(starts(s.clips(TrackSlot::overlay(0))), (std::vector<double>{2, 3, 4.5, 8.5}));
    EXPECT_EQ(s.mainClips[0], main) << "other tracks stay";
}

TEST(FreezeInsert, ChangesNothingWithoutAClipOrALength) {
    TimelineState s;
    EditClip a = video(0, 4);
    s.mainClips = {a};
    // Whole states are compared, so a clip that was cut before the call was turned down would show
    // up too.
    const TimelineState before = s;
    FE::insertFreeze(s, stillOf(2), platform::Uuid::random(), 1);
    EXPECT_EQ(s, before) << "no such clip";
    // The clip covers 0 to 4 s and its end is exclusive, so 4 s is already outside.
    FE::insertFreeze(s, stillOf(2), a.id, 4);
    EXPECT_EQ(s, before) << "outside the clip";
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        FE::insertFreeze(s, stillOf(bad), a.id, 1);
        EXPECT_EQ(s, before) << bad;
    }
}

TEST(FreezeStill, TakesThePictureAsItIsAtTheCut) {
    EditClip frozen = video(10, 4);
    frozen.sourceStart = 5;
    frozen.speed = 2;
    frozen.isMuted = false;
    frozen.volume = 0.3;
    frozen.fadeInDuration = 1;
    frozen.videoFadeInDuration = 0.4;
    frozen.flippedHorizontally = true;
    frozen.crop = ClipCrop{};
    frozen.linkGroup = platform::Uuid::random();
    frozen.transitionAfter = ClipTransition::crossFade;
    frozen.rotationDegrees = 10;
    frozen.opacity = 0.8;
    ClipAnimation animation;
    // Source time 7 lies halfway between the opacity keys at 5 and 9, which gives 1. The rotation
    // has a key exactly there, with 90. Both differ from the clip's static 0.8 and 10, so the
    // checks show that the animated values win.
    animation.opacity = KeyframeTrack({Keyframe{5, 0}, Keyframe{9, 2}});  // keyed past 1: clamped
    animation.rotation = KeyframeTrack({Keyframe{5, 0}, Keyframe{7, 90}});
    frozen.animation = animation;
    const FE::StillSource source{"file:///cache/still.mov", "file:///p/a-freeze.png", movieInfo(30)};
    const EditClip still = FE::stillClip(frozen, 11, 2, source, PixelSize{1920, 1080});
    // Timeline 11 is source 5 + 2 × 1 = 7.
    EXPECT_NEAR(still.rotationDegrees, 90, 1e-9);
    EXPECT_NEAR(still.opacity, 1, 1e-9);
    EXPECT_FALSE(still.animation.has_value());
    // The sound settings are reset and the still is muted, although the frozen clip was audible at
    // volume 0.3. Settings of the picture, such as the video fade, the flip and the crop, are
    // carried over.
    EXPECT_TRUE(still.isMuted);
    EXPECT_EQ(still.volume, 1);
    EXPECT_EQ(still.fadeInDuration, 0);
    EXPECT_EQ(still.videoFadeInDuration, 0.4);
    EXPECT_TRUE(still.flippedHorizontally);
    EXPECT_TRUE(still.crop.has_value());
    EXPECT_FALSE(still.linkGroup);
    EXPECT_EQ(still.transitionAfter, ClipTransition::none);
    // The still is a source of its own, so it plays from 0 at normal speed for the requested 2 s
    // instead of inheriting speed 2 and source start 5.
    EXPECT_EQ(still.speed, 1);
    EXPECT_EQ(still.sourceStart, 0);
    EXPECT_EQ(still.sourceDuration, 2);
    EXPECT_EQ(still.timelineStart, 11);
    EXPECT_EQ(still.stillImageURL, source.imageURL);
    EXPECT_EQ(still.sourceURL, source.videoURL);
    EXPECT_EQ(*still.info, source.info);
    EXPECT_NE(still.id, frozen.id);

    // Without an animation there is nothing to evaluate at the cut, so the static rotation,
    // opacity and placement are copied unchanged.
    frozen.animation = SharedOptional<ClipAnimation>{};
    const EditClip plain = FE::stillClip(frozen, 11, 2, source, PixelSize{1920, 1080});
    EXPECT_EQ(plain.rotationDegrees, 10);
    EXPECT_EQ(plain.opacity, 0.8);
    EXPECT_EQ(plain.placement, frozen.placement);
}

// Hundredths are cut off, not rounded: 3725.999 s is 62 min and 5.999 s, giving 05s99 rather than
// 06s00. Minutes do not roll over into hours and may take three digits, and a negative time is
// shown as zero.
TEST(FreezeNames, TimeLabelsAndStems) {
    for (auto [t, label] : std::initializer_list<std::pair<double, const char*>>{
             {75.5, "01m15s50"}, {3725.999, "62m05s99"}, {-3, "00m00s00"}, {0, "00m00s00"}, {6000.25, "100m00s25"}})
        EXPECT_EQ(FE::freezeTimeLabel(t), label) << t;
    // Slashes, colons and backslashes become hyphens, and surrounding white space is trimmed. If
    // nothing remains, the stem falls back to "clip", so it is not empty.
    EXPECT_EQ(FE::stillStem("a/b:c\\d"), "a-b-c-d");
    EXPECT_EQ(FE::stillStem("  \n Interview \t"), "Interview");
    EXPECT_EQ(FE::stillStem(" \n "), "clip");
    EXPECT_EQ(FE::stillStem(std::string(70, 'x')), std::string(60, 'x'));
    // Sixty characters, not sixty bytes: "é" is two bytes.
    std::string accents;
    // Sixty-one characters make 122 bytes. Dropping one whole character leaves 120, so no two-byte
    // sequence is split.
    for (int i = 0; i < 61; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(FE::stillStem(accents).size(), 120u);
}
