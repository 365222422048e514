// The inspector's view-free rules against the numbers a user sees: crop presets, the volume
// curve moved by the slider, the half-frame keyframe tolerance, the easing curves (judged by
// Qt's own curves), seam limits and the section a selection gets.
#include "model/edits/KeyframeEdits.h"
#include "Tavlen/editor/inspector/InspectorSelection.h"
#include "Tavlen/editor/inspector/SoundRules.h"
#include "Tavlen/editor/inspector/TransformRules.h"
#include "model/rules/ResolvedTransitions.h"
#include "model/timeline/KeyframeEasing.h"
#include "model/timeline/VolumeCurveSampling.h"

#include <QEasingCurve>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <vector>

using namespace tavlen;

namespace {

// A centred crop takes the same fraction off two opposite edges, so each expected value is (1 −
// kept share) / 2. For 1:1 out of 1920×1080, a width of 1080 is kept, 1080 / 1920 = 0.5625, which
// leaves 0.4375 to split into 0.21875 per side.
TEST(InspectorCropPresets, CentredCropsOfTheMenu) {
    struct Case {
        const char* title;
        MediaSize size;
        std::optional<ClipCrop> expected;
    };
    // ClipCrop is filled in the order top, bottom, leading, trailing. Swapping the pairs here
    // would turn a side crop into a top and bottom crop.
    const auto sides = [](double v) { return ClipCrop{0, 0, v, v}; };
    const auto topBottom = [](double v) { return ClipCrop{v, v, 0, 0}; };
    // An empty result stands for no crop at all: the source already has the ratio, or its width is
    // 0 and no ratio can be formed. A square source asked for 16:9 is the one case that loses
    // height: 1080 × 9 / 16 = 607.5 rows are kept, 0.5625 of the height.
    const Case cases[] = {
        {"1:1", {1920, 1080}, sides(0.21875)},
        {"9:16", {1920, 1080}, sides(0.341796875)},
        {"16:9", {1920, 1080}, std::nullopt},
        {"4:3", {1920, 1080}, sides(0.125)},
        {"3:4", {1920, 1080}, sides(0.2890625)},
        {"9:16", {6000, 1000}, sides(0.45)},  // asks 0.453125 per side
        {"16:9", {1080, 1080}, topBottom(0.21875)},
        {"1:1", {0, 1080}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto preset = std::find_if(TransformRules::kCropPresets.begin(), TransformRules::kCropPresets.end(),
                                         [&](const auto& p) { return p.title == c.title; });
        // This has to stop the test, because the iterator is dereferenced on the next line.
        ASSERT_NE(preset, TransformRules::kCropPresets.end());
        const std::optional<ClipCrop> got = TransformRules::presetCrop(preset->ratio, c.size);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.title;
        // The assertion above has established that both optionals agree, so past this point both
        // hold a crop and can be dereferenced.
        if (!got) continue;
        EXPECT_DOUBLE_EQ(got->leading, c.expected->leading) << c.title;
        EXPECT_DOUBLE_EQ(got->trailing, c.expected->trailing) << c.title;
        EXPECT_DOUBLE_EQ(got->top, c.expected->top) << c.title;
        EXPECT_DOUBLE_EQ(got->bottom, c.expected->bottom) << c.title;
    }
}

// Edges are typed in percent and stored as fractions, and a pair of opposite edges may sum to at
// most 0.999999, so a sliver of picture remains. With 0.3 off the top, the bottom can reach 1 −
// 0.3 − 0.000001 = 0.699999, shown as 69.9999 percent.
TEST(InspectorCropPresets, AnEdgeStopsAtItsLimitAgainstTheOppositeOne) {
    const ClipCrop top{0.3, 0, 0, 0};
    EXPECT_NEAR(TransformRules::edgeUpperPercent(top, ClipCrop::Edge::bottom), 69.9999, 1e-9);
    struct Case {
        double asked, stored;
    };
    // Requests at or beyond the limit land on it, however large they are; 50 percent lies below it
    // and is stored unchanged as 0.5.
    for (const Case& c : std::vector<Case>{{80.0, 0.699999}, {70.0, 0.699999}, {1e9, 0.699999}, {50.0, 0.5}}) {
        const auto typed = TransformRules::cropWithEdge(top, ClipCrop::Edge::bottom, c.asked);
        ASSERT_TRUE(typed) << c.asked;
        EXPECT_NEAR(typed->bottom, c.stored, 1e-12) << c.asked;
    }
    // Both edges of a pair at their ends: the second stops short of the first.
    const ClipCrop wide = *TransformRules::cropWithEdge(*TransformRules::cropWithEdge({}, ClipCrop::Edge::leading, 100),
                                                        ClipCrop::Edge::trailing, 100);
    // The leading edge is set first and takes the whole allowance of 0.999999, which leaves 0 for
    // the trailing edge. The order matters: the edge set later yields, and the one already there
    // is not pushed back.
    EXPECT_NEAR(wide.leading, 0.999999, 1e-12);
    EXPECT_NEAR(wide.trailing, 0, 1e-12);
    EXPECT_FALSE(TransformRules::cropWithEdge(top, ClipCrop::Edge::top, 0)) << "all edges 0: no crop";
    // A negative percentage counts as 0, so on an empty crop it also ends in no crop and not in a
    // negative edge.
    EXPECT_EQ(TransformRules::cropWithEdge({}, ClipCrop::Edge::leading, -5), std::nullopt);
}

// The curve values are decibels, and the last key already sits on the −60 floor, so a downward
// move can be seen to clamp there.
EditClip curveClip() {
    EditClip c;
    c.sourceDuration = 10;
    c.volumeCurve.keys = {{0, -10}, {4, -20}, {8, -60}};
    return c;
}

// The slider names the level wanted at the reading time, and its difference from the curve's level
// there is added to all three keys. The curve reads −10 at time 0, so a slider at −4 adds 6 and
// gives −4, −14 and −54.
TEST(InspectorVolumeDrag, TheWholeCurveMovesWithTheSliderFromTheStateBeforeTheDrag) {
    struct Case {
        double slider;
        std::array<double, 3> expected;
    };
    // The ceiling is a gain of 2, about 6.0206 dB. Dragging to it from −10 adds 16.0206, hence −20
    // becomes −3.9794 and −60 becomes −43.9794.
    const double ceiling = VolumeCurveSampling::ceilingDB;
    const Case steps[] = {{-4, {-4, -14, -54}},
                          {ceiling, {ceiling, -3.9794000867, -43.9794000867}},
                          {-10, {-10, -20, -60}},
                          {-30, {-30, -40, -60}}};  // a point at the floor stays there
    // Clamping loses a key's distance to the others, so a drag cannot continue from its own last
    // result. From −30, −40, −60 a return to −10 would add 20 and leave the last key at −40, where
    // the untouched copy gives −60.
    const EditClip before = curveClip();
    const double readAt = SoundRules::readingTime(before, 0);
    for (const Case& step : steps) {
        EditClip c = before;  // every live step starts from the state kept at the gesture's start
        SoundRules::applyVolumeDrag(c, step.slider, readAt);
        // The loop below indexes three keys, so a wrong count has to end the test first.
        ASSERT_EQ(c.volumeCurve.keys.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(c.volumeCurve.keys[i].value, step.expected[i], 1e-9) << step.slider << " point " << i;
        EXPECT_DOUBLE_EQ(c.volume, 1) << "the plain volume stays";
    }
}

TEST(InspectorVolumeDrag, WithoutACurveTheSliderSetsThePlainVolume) {
    EditClip c;
    c.sourceDuration = 4;
    // The slider's lowest position means silence: −60 is stored as a gain of exactly 0, not as the
    // 0.001 that the decibel formula would give.
    SoundRules::applyVolumeDrag(c, -60, 0);
    EXPECT_EQ(c.volume, 0);
    EXPECT_EQ(SoundRules::volumeLabel(c, 0), "\u2212\u221E dB");
    SoundRules::applyVolumeDrag(c, VolumeCurveSampling::ceilingDB, 0);
    EXPECT_EQ(c.volume, 2);
    EXPECT_EQ(SoundRules::volumeLabel(c, 0), "6.0 dB");
}

TEST(InspectorVolumeLabel, MinusSignAndNoLocaleInTheNumber) {
    struct Case {
        double volume;
        bool muted;
        const char* label;
    };
    // Each label is 20 × log10(volume) to one decimal. 0.995 is about −0.04 dB and 1.004 about
    // +0.03 dB, so both round to 0.0 and differ only in the sign. Muting overrides the volume, and
    // −59.9 still prints as a number because it lies above the floor.
    const Case cases[] = {{std::pow(10, -3.46 / 20), false, "\u22123.5 dB"},
                          {1, false, "0.0 dB"},
                          // Just under 0 dB keeps its sign, as "%.1f" writes it; just over has none.
                          {0.995, false, "\u22120.0 dB"},
                          {1.004, false, "0.0 dB"},
                          {1, true, "\u2212\u221E dB"},
                          {std::pow(10, -59.9 / 20), false, "\u221259.9 dB"},
                          {0, false, "\u2212\u221E dB"}};
    // Qt sets the process locale from the environment; the label must not follow it.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German writes a decimal comma, so a label that followed the process locale would read 3,5
    // here and fail the comparison.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    for (const Case& c : cases) {
        EditClip clip;
        clip.sourceDuration = 4;
        clip.volume = c.volume;
        clip.isMuted = c.muted;
        // A failed check must not leave the test here, since the locale is restored only after the
        // loop and later tests in the process would run in German.
        EXPECT_EQ(SoundRules::volumeLabel(clip, 0), c.label) << c.volume;
    }
    // The earlier name was copied into a string because a later setlocale call may overwrite the
    // buffer that the first one returned.
    std::setlocale(LC_ALL, previous.c_str());
    // Without the German locale the loop ran under the old one and proved nothing about locales.
    // That is tolerated on a developer's machine but fails where the CI variable is set.
    if (!german && std::getenv("CI")) FAIL() << "the de_DE.UTF-8 locale is not installed (locales-all)";
}

TEST(InspectorVolumeLabel, TheGainIsReadInsideTheClipOnly) {
    EditClip c = curveClip();
    c.timelineStart = 2;  // 2 ... 12 on the timeline
    struct Case {
        double playhead, readAt;
    };
    // Outside the clip the reading falls back to the clip's start, even when the playhead is past
    // the end: 13 gives 2, not 12. The same happens half a millisecond inside either end, so
    // 11.9995 also gives 2.
    for (const Case k : {Case{1, 2}, Case{2.0005, 2}, Case{6, 6}, Case{11.9995, 2}, Case{13, 2}})
        EXPECT_DOUBLE_EQ(SoundRules::readingTime(c, k.playhead), k.readAt) << k.playhead;
    EXPECT_DOUBLE_EQ(InspectorSelection::soundPlayhead(c, 7), 7) << "a curve follows the clock";
    c.volumeCurve.keys.clear();
    EXPECT_DOUBLE_EQ(InspectorSelection::soundPlayhead(c, 7), 2) << "no curve: the clip's start";
}

TEST(InspectorVolumeLabel, BackToZeroDecibels) {
    EditClip c;
    // A gain this close to 1 counts as 0 dB already, so there is nothing to reset.
    c.volume = 1.00005;
    EXPECT_FALSE(SoundRules::canResetVolume(c));
    c.volume = 1;
    // A curve makes a reset possible even if its only key is at 0 dB, because the decision does
    // not rest on the levels alone.
    c.volumeCurve.keys = {{0, 0}};
    EXPECT_TRUE(SoundRules::canResetVolume(c));
    // Negative and NaN fade lengths are both stored as 0, so neither reaches the clip.
    EXPECT_EQ(SoundRules::storedFade(-2), 0);
    EXPECT_EQ(SoundRules::storedFade(std::nan("")), 0);
    EditClip shortClip;
    shortClip.sourceDuration = 0.04;
    // The upper end of the fade range stays at 0.1 here although the clip lasts only 0.04 s.
    EXPECT_DOUBLE_EQ(SoundRules::fadeUpper(shortClip), 0.1);
}

// A key counts as at the playhead within half a frame of source time: 0.5 ÷ fps × |speed|.
TEST(InspectorKeyframeTolerance, HalfAFrameScaledBySpeed) {
    struct Case {
        ProjectFrameRate fps;
        double speed;
    };
    const Case cases[] = {{ProjectFrameRate::fps24, 1}, {ProjectFrameRate::fps30, 1}, {ProjectFrameRate::fps60, 1},
                          {ProjectFrameRate::fps30, 2}, {ProjectFrameRate::fps24, 0.5}, {ProjectFrameRate::fps60, 8}};
    for (const Case& c : cases) {
        TimelineState s;
        s.frameRate = c.fps;
        EditClip clip;
        clip.sourceDuration = 40;
        clip.speed = c.speed;
        ClipAnimation animation;
        // The second key is the one probed. The first is 2 s of source time away, far beyond the
        // widest tolerance in the table (0.5 / 60 × 8, about 0.067 s), so it cannot cause a hit by
        // itself.
        animation.opacity.keys = {{1, 1}, {3, 0.5}};
        clip.animation = animation;
        s.mainClips = {clip};
        const double tolerance = 0.5 / c.fps.fps() * std::fabs(c.speed);
        // The offsets stay a tenth of the tolerance away from the limit on either side, so
        // rounding cannot decide the outcome. A positive offset puts the playhead before the key.
        for (auto [offset, expected] : {std::pair{0.9, true}, std::pair{-0.9, true}, std::pair{1.1, false}}) {
            // Source time is divided by speed to get timeline time. At 30 fps and speed 2 the
            // tolerance is 0.0333 s, so an offset of 0.9 means source time 2.97 and a playhead at
            // 1.485.
            const double playhead = (3 - offset * tolerance) / c.speed;  // timeline time of that source time
            EXPECT_EQ(KeyframeEdits::hasKeyframeAtPlayhead(s, clip.id, KeyframeProperty::opacity, playhead), expected)
                << c.fps.fps() << " fps, speed " << c.speed << ", " << offset << " of the tolerance";
        }
    }
}

// The keyframe curves, judged by the curves Qt ships.
TEST(InspectorEasing, CurvesAgreeWithQtsEasingCurves) {
    struct Case {
        KeyframeEasing easing;
        QEasingCurve::Type qt;
    };
    QEasingCurve outBack(QEasingCurve::OutBack);
    outBack.setOvershoot(1.70158);
    const Case cases[] = {{KeyframeEasing::easeIn, QEasingCurve::InCubic},
                          {KeyframeEasing::easeOut, QEasingCurve::OutCubic},
                          {KeyframeEasing::easeInOut, QEasingCurve::InOutCubic},
                          {KeyframeEasing::overshoot, QEasingCurve::OutBack}};
    for (const Case& c : cases) {
        // A curve type alone cannot carry an overshoot amount, so the configured object stands in
        // for that one type.
        const QEasingCurve curve = c.qt == QEasingCurve::OutBack ? outBack : QEasingCurve(c.qt);
        for (int i = 0; i <= 100; ++i) {
            const double t = i / 100.0;
            EXPECT_NEAR(apply(c.easing, t), curve.valueForProgress(t), 1e-6) << rawValue(c.easing) << " at " << t;
        }
    }
}

TEST(InspectorEasing, SnapIsAnExponentialThatEndsExactlyAtOne) {
    // Qt's OutExpo scales by 1.001 and jumps to 1 at the end; ours divides by 1 − 2^−10.
    const QEasingCurve outExpo(QEasingCurve::OutExpo);
    // At t = 0.5 the curve gives 0.96875 / 0.9990234, about 0.969697, while Qt gives 0.96875 ×
    // 1.001, about 0.969719. That gap of roughly 0.00002 is why the comparison with Qt allows 1e-4
    // while the formula is held to double precision.
    for (int i = 0; i < 100; ++i) {
        const double t = i / 100.0;
        const double expected = (1 - std::pow(2.0, -10 * t)) / (1 - std::pow(2.0, -10));
        EXPECT_DOUBLE_EQ(apply(KeyframeEasing::snap, t), expected) << t;
        EXPECT_NEAR(apply(KeyframeEasing::snap, t), outExpo.valueForProgress(t), 1e-4) << t;
    }
    // Compared exactly, since a curve that ended a hair off 1 would leave the animated value short
    // of its key. Progress outside 0 to 1 is held at the nearer end, and NaN yields 0.
    EXPECT_EQ(apply(KeyframeEasing::snap, 1), 1);
    EXPECT_EQ(apply(KeyframeEasing::snap, 7), 1);
    EXPECT_EQ(apply(KeyframeEasing::snap, -1), 0);
    EXPECT_EQ(apply(KeyframeEasing::snap, std::nan("")), 0);
    EXPECT_DOUBLE_EQ(apply(KeyframeEasing::linear, 1.5), 1.5) << "linear is not clamped";
    EXPECT_EQ(apply(KeyframeEasing::spring, 1), 1);
}

EditClip clipAt(double start, double length) {
    EditClip c;
    c.timelineStart = start;
    c.sourceDuration = length;
    return c;
}

// The transition block reads the seam's limits from the rule the preview and the export use.
TEST(InspectorTransitionFit, WhatASeamAllows) {
    using K = TransitionFit::Kind;
    struct Case {
        EditClip a, b;
        ClipTransition kind;
        TransitionFit expected;
    };
    // For clips that touch, the limits match 0.4 of the shorter clip, capped at 2 s: 0.4 × 3 =
    // 1.2, while 0.4 × 30 = 12 becomes 2. The same 0.04 s is too short for a cross fade but fits a
    // black fade. A gap of 0.01 s still counts as touching, one of 0.03 s does not, and an overlap
    // raises the limit from 1.2 to 1.35.
    const Case cases[] = {
        {clipAt(0, 0.1), clipAt(0.1, 0.1), ClipTransition::crossFade, {K::tooShort, 0}},
        {clipAt(0, 0.1), clipAt(0.1, 0.1), ClipTransition::blackFade, {K::fits, 0.04}},
        {clipAt(0, 0.1), clipAt(0.1, 0.1), ClipTransition::none, {K::fits, 2}},
        {clipAt(0, 10), clipAt(10, 3), ClipTransition::crossFade, {K::fits, 1.2}},
        {clipAt(0, 10), clipAt(9, 3), ClipTransition::crossFade, {K::fits, 1.35}},  // overlap by 1 s
        {clipAt(0, 10), clipAt(10.01, 3), ClipTransition::wipeLeft, {K::fits, 1.2}},
        {clipAt(0, 10), clipAt(10.03, 3), ClipTransition::crossFade, {K::notAdjacent, 0}},
        {clipAt(0, 30), clipAt(30, 30), ClipTransition::crossFade, {K::fits, 2}},
    };
    for (const Case& c : cases) {
        const TransitionFit got = ResolvedTransitions::maximumDuration(c.a, c.b, c.kind);
        EXPECT_EQ(got.kind, c.expected.kind) << rawValue(c.kind) << " " << c.b.timelineStart;
        EXPECT_NEAR(got.duration, c.expected.duration, 1e-12) << rawValue(c.kind) << " " << c.b.timelineStart;
    }
}

TEST(InspectorSectionChoice, TheFirstTestThatHoldsDecides) {
    TimelineState s;
    EditClip a = clipAt(0, 2), b = clipAt(2, 2), audio = clipAt(0, 2);
    audio.isAudioOnly = true;
    // The state receives copies that keep their ids, so the selections below can name clips
    // through the local variables.
    s.mainClips = {a, b};
    EditLane lane;
    lane.clips = {audio};
    s.audioTracks = {lane};
    ShapeAnnotation circle, blur;
    circle.kind = ShapeKind::circle;
    blur.kind = ShapeKind::blur;
    s.shapes = {circle, blur};
    TextOverlay text;
    s.textOverlays = {text};
    FilterClip look;
    s.filters = {look};
    // This id belongs to nothing in the state. It serves as a selected subtitle cue and, in the
    // last case, as the id of a clip that no longer exists.
    const platform::Uuid cue = platform::Uuid::random();
    using S = InspectorSelection::Section;
    struct Case {
        const char* name;
        EditSelection selection;
        S expected;
    };
    auto sel = [](auto fill) {
        EditSelection e;
        fill(e);
        return e;
    };
    // The mixed selections pin the precedence: a seam wins over a selected clip, two clips win
    // over a shape, and a look wins over a shape. A seam is named by the clip before it, so the
    // last clip's id names no seam and falls through to the project overview, as do two shapes.
    const Case cases[] = {
        {"nothing", {}, S::projectOverview},
        {"two clips", sel([&](auto& e) { e.clipIDs = {a.id, b.id}; }), S::multiClip},
        {"two clips and a shape", sel([&](auto& e) { e.clipIDs = {a.id, b.id}; e.shapeIDs = {circle.id}; }),
         S::multiClip},
        {"a clip and a cue", sel([&](auto& e) { e.clipIDs = {a.id}; e.subtitleCueIDs = {cue}; }), S::projectOverview},
        {"a seam and a clip", sel([&](auto& e) { e.clipIDs = {b.id}; e.transitionSeamID = a.id; }), S::transitionSeam},
        {"the last clip's seam", sel([&](auto& e) { e.transitionSeamID = b.id; }), S::projectOverview},
        {"a look and a shape", sel([&](auto& e) { e.filterIDs = {look.id}; e.shapeIDs = {circle.id}; }), S::look},
        {"a blur", sel([&](auto& e) { e.shapeIDs = {blur.id}; }), S::coverShape},
        {"a circle", sel([&](auto& e) { e.shapeIDs = {circle.id}; }), S::drawnShape},
        {"two shapes", sel([&](auto& e) { e.shapeIDs = {circle.id, blur.id}; }), S::projectOverview},
        {"a text", sel([&](auto& e) { e.textIDs = {text.id}; }), S::textOverlay},
        {"a clip", sel([&](auto& e) { e.clipIDs = {audio.id}; }), S::clip},
        {"a clip that is gone", sel([&](auto& e) { e.clipIDs = {cue}; }), S::projectOverview},
    };
    for (const Case& c : cases) EXPECT_EQ(InspectorSelection::chooseSection(s, c.selection), c.expected) << c.name;
}

// The clips differ in one or two properties each, so a changed flag points to its cause. The still
// and the audio clip are never added to the state, so their rows follow from the clips themselves.
TEST(InspectorSectionChoice, RowsOfOneClip) {
    TimelineState s;
    EditClip video = clipAt(0, 2), last = clipAt(2, 2), still = clipAt(0, 2), audio = clipAt(0, 2),
             overlay = clipAt(0, 2), overlayNext = clipAt(2, 2);
    MediaInfo withSound;
    withSound.hasAudio = true;
    withSound.displaySize = {1920, 1080};
    withSound.duration = 75.4;
    video.info = withSound;
    still.stillImageURL = "file:///a/b.c.png";
    audio.isAudioOnly = true;
    audio.info = withSound;
    s.mainClips = {video, last};
    EditLane lane;
    lane.clips = {overlay, overlayNext};
    s.overlayTracks = {lane};
    using R = InspectorSelection::ClipRows;
    // The extra parentheses keep the macro from splitting the braced list at its commas. The third
    // flag holds only for the main-track clip that has another after it; the overlay clip also has
    // a follower and still gets false.
    EXPECT_EQ(InspectorSelection::clipRows(s, video), (R{true, true, true, true}));
    EXPECT_EQ(InspectorSelection::clipRows(s, last), (R{true, false, false, true}));
    EXPECT_EQ(InspectorSelection::clipRows(s, overlay), (R{true, false, false, true}));
    EXPECT_EQ(InspectorSelection::clipRows(s, still), (R{false, false, false, true}));
    EXPECT_EQ(InspectorSelection::clipRows(s, audio), (R{false, true, false, false}));
    // 75.4 s is shown as one minute and 15 seconds. The audio clip carries the same media info,
    // yet its caption is empty, so having the info is not enough.
    EXPECT_EQ(InspectorSelection::clipCaption(video), "1920×1080 · 1:15");
    EXPECT_EQ(InspectorSelection::clipCaption(audio), "");
    // Only the last extension is removed, so a dot inside the name survives.
    EXPECT_EQ(still.mediaName(), "b.c");
    EXPECT_EQ(InspectorSelection::clipSymbol(still), InspectorSelection::ClipSymbol::photo);
}

TEST(InspectorSoundScenes, TheChoiceOfSeveralClips) {
    using C = SoundRules::SceneChoice;
    const SoundScene hall(SoundSceneKind::hall, 1, 0.5, 0.5), room3(SoundSceneKind::room, 0.3, 0.4, 0.4),
        room8(SoundSceneKind::room, 0.8, 0.4, 0.4);
    EXPECT_EQ(SoundRules::sceneChoice({}), C{});
    EXPECT_EQ(SoundRules::sceneChoice({std::nullopt}), C{});
    // A clip without a scene counts as a differing choice next to one that has a scene, whereas a
    // lone clip without a scene gives the default choice.
    EXPECT_EQ(SoundRules::sceneChoice({hall, std::nullopt}).choice, C::Kind::mixed);
    // Only the kind is compared: two room scenes with 0.3 and 0.8 still count as one common
    // choice.
    EXPECT_EQ(SoundRules::sceneChoice({room3, room8}), C::of(SoundSceneKind::room));
    // The first scene holds the values a reset would give, so there is nothing to reset, and the
    // clip without a scene adds nothing. A change from 1 to 0.999 is already enough to allow it.
    const SoundScene bathroom(SoundSceneKind::bathroom, 1, 0.5, 0.4), worn(SoundSceneKind::bathroom, 0.999, 0.5, 0.4);
    EXPECT_FALSE(SoundRules::canResetScenes({bathroom, std::nullopt}));
    EXPECT_TRUE(SoundRules::canResetScenes({worn}));
}

}  // namespace
