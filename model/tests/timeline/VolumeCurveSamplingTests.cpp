#include "model/timeline/TimelineState.h"

#include <nlohmann/json.hpp>
#include "model/timeline/VolumeCurveSampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavlen;
namespace VCS = tavlen::VolumeCurveSampling;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Timeline 2 ... 6 at speed 1, source 10 ... 14.
EditClip curveClip(std::vector<Keyframe> keys = {}, double speed = 1) {
    EditClip c;
    c.sourceURL = "file:///media/a.wav";
    c.timelineStart = 2;
    c.sourceStart = 10;
    c.sourceDuration = 4;
    c.speed = speed;
    c.volumeCurve.keys = std::move(keys);
    return c;
}

double dbOf(double gain) { return 20 * std::log10(gain); }
}  // namespace

TEST(VolumeCurveSampling, PlainVolumeInDecibels) {
    struct Case {
        double volume, db;
    } cases[] = {{0, -60}, {4, VCS::ceilingDB}, {0.5, -6.0206}, {1, 0}, {kNaN, -60}, {inf, -60}, {-1, -60}};
    for (const Case& c : cases) {
        EditClip clip = curveClip();
        clip.volume = c.volume;
        SCOPED_TRACE(c.volume);
        EXPECT_NEAR(VCS::gainDB(3, clip), c.db, 1e-4);
    }
}

TEST(VolumeCurveSampling, CurveDecibelsAtTimelineAndLocalTimes) {
    // Keys at source 11 (-12 dB) and 13 (+12 dB): the timeline value is taken as it is,
    // the local (engine) value is held within the range.
    const EditClip clip = curveClip({{11, -12}, {13, 12}});
    EXPECT_DOUBLE_EQ(VCS::gainDB(4, clip), 0);   // source 12, halfway
    EXPECT_DOUBLE_EQ(VCS::gainDB(0, clip), -12);  // held before the first key
    EXPECT_DOUBLE_EQ(VCS::gainDB(9, clip), 12);   // not clamped
    EXPECT_DOUBLE_EQ(VCS::curveGainDB(4, clip), VCS::ceilingDB);
    EXPECT_DOUBLE_EQ(VCS::curveGainDB(2, clip), 0);
    EXPECT_DOUBLE_EQ(VCS::curveGainDB(1, curveClip()), 0);
    // A curve on a clip at double speed: local 1 s is source 12.
    EXPECT_DOUBLE_EQ(VCS::curveGainDB(1, curveClip({{11, -12}, {13, 12}}, 2)), 0);
}

TEST(VolumeCurveSampling, BreakpointsWithoutCurve) {
    EditClip clip = curveClip();
    clip.volume = 0.8;
    EXPECT_EQ(VCS::gainBreakpoints(clip), (std::vector<VCS::Breakpoint>{{0, 0.8}, {4, 0.8}}));
    clip.isMuted = true;
    EXPECT_EQ(VCS::gainBreakpoints(clip), (std::vector<VCS::Breakpoint>{{0, 0}, {4, 0}}));
    clip.sourceDuration = 0;
    EXPECT_TRUE(VCS::gainBreakpoints(clip).empty());
    clip.sourceDuration = kNaN;
    EXPECT_TRUE(VCS::gainBreakpoints(clip).empty());
}

TEST(VolumeCurveSampling, BreakpointsStepAtMostOneAndAHalfDecibels) {
    // Keys at the first and last local instants, 12 dB apart: 8 steps, then the end.
    const EditClip clip = curveClip({{10, -12}, {14, 0}});
    const auto points = VCS::gainBreakpoints(clip);
    ASSERT_EQ(points.size(), 9u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(points[i].time, 0.5 * static_cast<double>(i), 1e-12);
        EXPECT_NEAR(dbOf(points[i].gain), -12 + 1.5 * static_cast<double>(i), 1e-9);
    }

    // Muted: the same times, every gain 0.
    EditClip muted = clip;
    muted.isMuted = true;
    const auto silent = VCS::gainBreakpoints(muted);
    ASSERT_EQ(silent.size(), points.size());
    for (std::size_t i = 0; i < silent.size(); ++i) {
        EXPECT_DOUBLE_EQ(silent[i].time, points[i].time);
        EXPECT_EQ(silent[i].gain, 0);
    }

    // Before a first key inside the clip the level is flat: one breakpoint for that stretch.
    const auto flat = VCS::gainBreakpoints(curveClip({{12, -6}}));
    ASSERT_EQ(flat.size(), 3u);
    EXPECT_EQ(flat[0].time, 0);
    EXPECT_NEAR(flat[1].time, 2, 1e-12);
    EXPECT_EQ(flat[2].time, 4);
    for (const auto& b : flat) EXPECT_NEAR(dbOf(b.gain), -6, 1e-9);
}

TEST(VolumeCurveSampling, BreakpointGainsFloorAndCeiling) {
    // -60 dB and below is silence; the ceiling limits the gain to 2.
    const auto points = VCS::gainBreakpoints(curveClip({{10, -70}, {11, -60}, {13, 12}}));
    EXPECT_EQ(points.front().gain, 0);
    EXPECT_DOUBLE_EQ(points.back().gain, 2);
    for (const auto& b : points) {
        EXPECT_GE(b.gain, 0);
        EXPECT_LE(b.gain, 2);
    }
    // Key times that fall together (within 1e-9 s) give one breakpoint time.
    const auto close = VCS::gainBreakpoints(curveClip({{11, 0}, {11 + 1e-10, 0}}));
    EXPECT_EQ(close.size(), 3u);
}

TEST(VolumeCurveSampling, SamplingABreakpointList) {
    const std::vector<VCS::Breakpoint> list{{0, 1}, {2, 0}};
    struct Case {
        double at, gain;
    } cases[] = {{0.5, 0.75}, {-1, 1}, {0, 1}, {2, 0}, {3, 0}, {1, 0.5}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(VCS::gain(c.at, list), c.gain) << c.at;
    EXPECT_EQ(VCS::gain(1, {}), 1);
    // Neighbours closer than 1e-12 s: the later one's gain.
    EXPECT_EQ(VCS::gain(1, {{0, 1}, {1 - 1e-13, 0.2}, {1, 0.6}, {2, 0.6}}), 0.6);
    EXPECT_DOUBLE_EQ(VCS::gain(1.5, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}), 0.5);
}

TEST(VolumeCurveSampling, SegmentPoints) {
    const EditClip clip = curveClip({{10, 0}, {11, 0}, {12, 0}, {13, 0}});
    using V = std::vector<std::size_t>;
    EXPECT_EQ(VCS::segmentPoints(1, clip), V{0});
    EXPECT_EQ(VCS::segmentPoints(2, clip), (V{0, 1}));  // on a key: that key and the next
    EXPECT_EQ(VCS::segmentPoints(4.5, clip), (V{2, 3}));
    EXPECT_EQ(VCS::segmentPoints(7, clip), V{3});
    EXPECT_TRUE(VCS::segmentPoints(3, curveClip()).empty());
}

TEST(VolumeCurveSampling, SanitizedPoints) {
    const auto keys = VCS::sanitizedPoints(
        {{3, 12, KeyframeEasing::easeIn}, {1, kNaN}, {kNaN, 0}, {2, -90}, {inf, 1}, {0.5, -3}});
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], (Keyframe{0.5, -3, KeyframeEasing::linear}));
    EXPECT_EQ(keys[1], (Keyframe{2, -60, KeyframeEasing::linear}));
    EXPECT_EQ(keys[2], (Keyframe{3, VCS::ceilingDB, KeyframeEasing::linear}));
}

TEST(VolumeCurveSampling, ACurveReadFromAFileIsCleaned) {
    EditClip clip = curveClip();
    json::Json j = clip.toJson();
    j["volumeCurve"] = {{"keys",
                         {{{"time", 12.0}, {"value", 12.0}, {"easing", "easeOut"}},
                          {{"time", 11.0}, {"value", inf}},
                          {{"time", 10.5}, {"value", -3.0}}}}};
    const EditClip read = EditClip::fromJson(j);
    ASSERT_EQ(read.volumeCurve.keys.size(), 2u);
    EXPECT_EQ(read.volumeCurve.keys[0], (Keyframe{10.5, -3, KeyframeEasing::linear}));
    EXPECT_EQ(read.volumeCurve.keys[1], (Keyframe{12, VCS::ceilingDB, KeyframeEasing::linear}));
}

TEST(VolumeCurveSampling, BlockGeometry) {
    // On a block 66 high 0 dB sits at about 8.47 and -60 dB at 63; the inverse maps back.
    EXPECT_NEAR(VCS::y(0, 66), 3 + 60 * (1 - 60 / 66.0206), 1e-4);
    EXPECT_NEAR(VCS::y(0, 66), 8.47, 0.01);
    EXPECT_DOUBLE_EQ(VCS::y(-60, 66), 63);
    EXPECT_DOUBLE_EQ(VCS::y(-100, 66), 63);
    EXPECT_DOUBLE_EQ(VCS::y(VCS::ceilingDB, 66), 3);
    EXPECT_DOUBLE_EQ(VCS::y(kNaN, 66), VCS::y(0, 66));
    EXPECT_DOUBLE_EQ(VCS::y(0, 4), 3);  // a block lower than 6 draws on one line
    for (double db : {-60.0, -24.0, 0.0, 3.0, VCS::ceilingDB}) EXPECT_NEAR(VCS::gainDB(VCS::y(db, 66), 66), db, 1e-9);
    EXPECT_DOUBLE_EQ(VCS::gainDB(-20, 66), VCS::ceilingDB);
    EXPECT_DOUBLE_EQ(VCS::gainDB(100, 66), -60);
    EXPECT_DOUBLE_EQ(VCS::gainDB(kNaN, 66), 0);
}

TEST(VolumeCurveSampling, LineAndHandles) {
    // 10 points per second on the 4 s clip; keys at local 1 s (-60 dB) and 3 s (0 dB),
    // plus one before the clip's source window.
    const EditClip clip = curveClip({{9, 0}, {11, -60}, {13, 0}});
    const auto line = VCS::linePoints(clip, 10, 66);
    ASSERT_EQ(line.size(), 4u);
    const double xs[] = {0, 10, 30, 40};
    const double ys[] = {VCS::y(-30, 66), 63, VCS::y(0, 66), VCS::y(0, 66)};  // source 10 lies between keys
    for (std::size_t i = 0; i < line.size(); ++i) {
        EXPECT_NEAR(line[i].x, xs[i], 1e-9);
        EXPECT_NEAR(line[i].y, ys[i], 1e-9);
    }

    EditClip plain = curveClip();
    plain.volume = 0.5;
    const auto flat = VCS::linePoints(plain, 10, 66);
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_NEAR(flat[0].y, VCS::y(-6.0206, 66), 1e-3);
    EXPECT_TRUE(VCS::linePoints(plain, 0, 66).empty());

    const auto handles = VCS::handlePoints(clip, 10, 66);
    ASSERT_EQ(handles.size(), 2u);  // the key at local -1 s lies outside the block
    EXPECT_EQ(handles[0].index, 1u);
    EXPECT_NEAR(handles[0].x, 10, 1e-9);
    EXPECT_EQ(handles[1].index, 2u);

    EXPECT_EQ(VCS::handleIndex({12, 60}, clip, 10, 66), 1u);
    EXPECT_EQ(VCS::handleIndex({31, 8}, clip, 10, 66), 2u);
    EXPECT_EQ(VCS::handleIndex({20, 30}, clip, 10, 66), std::nullopt);
    // Two handles at the same place: the earlier key.
    const EditClip twin = curveClip({{11, 0}, {11, 0}});
    EXPECT_EQ(VCS::handleIndex({10, 8}, twin, 10, 66), 0u);
}

TEST(VolumeCurveSampling, TrackVolumes) {
    TimelineState state;
    EditLane lane;
    lane.volume = 0.25;
    state.audioTracks = {lane};
    state.mainVolume = 0.5;
    EXPECT_EQ(VCS::trackVolume(state, TrackSlot::main()), 0.5);
    EXPECT_EQ(VCS::trackVolume(state, TrackSlot::audio(0)), 0.25);
    EXPECT_EQ(VCS::trackVolume(state, TrackSlot::audio(1)), 1);
    EXPECT_EQ(VCS::trackVolume(state, TrackSlot::overlay(0)), 1);
}
