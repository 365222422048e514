/*
 * Checks how the meter engine turns linear peaks into decibel readings. A test raises peaks in a
 * slot it shares with the engine, then asks for a reading at a clock time it passes in itself, so
 * decay and hold are tested without waiting. A reading takes the peak out of the slot, which is
 * why a peak must be raised again before each reading that should see it. Expected values follow
 * 20·log10(peak), with -60 as the floor.
 */
#include "Tavlen/media/audio/AudioMeterEngine.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>

using namespace tavlen;

namespace {
struct MeterFixture : ::testing::Test {
    AudioMeterEngine meters;
    std::shared_ptr<MeterSlot> master = std::make_shared<MeterSlot>();
    std::shared_ptr<MeterSlot> lane = std::make_shared<MeterSlot>();
    // The random id gives the lane a key apart from the master's and the main row's, which the
    // missing-slot check relies on.
    MeterKey laneKey = MeterKey::track(TimelineRowHeightKey::forLane(platform::Uuid::random()));
    MeterFixture() { meters.setSlots({{MeterKey::master(), master}, {laneKey, lane}}); }
};

// "Pk lev dB" of sox's stats for a raw mono float file.
double soxPeakDB(const std::string& raw) {
    // sox prints its stats on standard error, so that stream has to be captured too.
    const auto run = mediatest::runTool({"sox", "-t", "f32", "-r", "48000", "-c", "1", raw, "-n", "stats"}, true);
    const auto at = run.out.find("Pk lev dB");
    if (at == std::string::npos) return NAN;
    // Skips the nine characters of the label, then the padding, since from_chars does not accept
    // leading spaces. If no number follows, v stays NAN, and a NAN makes the caller's EXPECT_NEAR
    // fail.
    std::size_t p = at + 9;
    while (p < run.out.size() && run.out[p] == ' ') ++p;
    double v = NAN;
    std::from_chars(run.out.data() + p, run.out.data() + run.out.size(), v);
    return v;
}
}  // namespace

TEST_F(MeterFixture, TonePeaksReadAsSoxMeasuresThem) {
    ORVIK_REQUIRE_TOOL("sox");
    const std::string raw = (std::filesystem::temp_directory_path() / ("orvik-meter-" + platform::Uuid::random().toString() + ".f32")).string();
    for (const char* volume : {"0.5", "0.1", "0.9"}) {
        SCOPED_TRACE(volume);
        ASSERT_EQ(mediatest::runTool({"sox", "-D", "-n", "-r", "48000", "-c", "1", "-t", "f32", raw, "synth", "0.5", "sine",
                                      "997", "vol", volume})
                      .exitCode,
                  0);
        std::ifstream in(raw, std::ios::binary);
        // The peak comes from the same samples sox measures, not from the nominal volume, so both
        // sides judge the same data.
        float peak = 0, x = 0;
        while (in.read(reinterpret_cast<char*>(&x), sizeof x)) peak = std::max(peak, std::fabs(x));
        master->raise(peak, peak);
        // Every round reads at time 100, where nothing decays: without the reset, the 0.1 round
        // (-20 dB) would still show the -6 dB left by the 0.5 round.
        meters.reset();
        meters.setSlots({{MeterKey::master(), master}});
        const auto r = meters.reading(MeterKey::master(), 100);
        EXPECT_NEAR(r.left, soxPeakDB(raw), 0.01);
        EXPECT_EQ(r.left, r.right);
    }
    std::filesystem::remove(raw);
}

TEST_F(MeterFixture, FirstReadingsAndMissingSlots) {
    lane->raise(0.5f, 0);
    const auto r = meters.reading(laneKey, 10);
    EXPECT_NEAR(r.left, -6.0206, 1e-4);
    // A silent channel reads exactly the floor, while the single hold value follows the louder
    // channel.
    EXPECT_EQ(r.right, -60);
    EXPECT_NEAR(r.hold, -6.0206, 1e-4);
    EXPECT_EQ(lane->left.load(), 0);  // consumed
    const auto none = meters.reading(MeterKey::track(TimelineRowHeightKey::main()), 10);
    EXPECT_EQ(none.left, -60);
    EXPECT_EQ(none.right, -60);
    EXPECT_EQ(none.hold, -60);
    EXPECT_FALSE(none.clipped);
}

TEST_F(MeterFixture, LevelsFallTwentyFourDecibelsASecond) {
    master->raise(std::pow(10.0f, -0.5f), std::pow(10.0f, -0.5f));  // -10 dB
    EXPECT_NEAR(meters.reading(MeterKey::master(), 100).left, -10, 1e-4);
    // Nothing new was raised, so only the fall counts: half a second takes 12 dB from -10, giving
    // -22. By 110 the fall would pass far below -60, and the reading stops at the floor.
    EXPECT_NEAR(meters.reading(MeterKey::master(), 100.5).left, -22, 1e-4);
    EXPECT_NEAR(meters.reading(MeterKey::master(), 101).left, -34, 1e-4);
    EXPECT_EQ(meters.reading(MeterKey::master(), 110).left, -60);
    // A clock that went backwards decays nothing; a louder peak shows at once.
    master->raise(0.5f, 0.5f);
    EXPECT_NEAR(meters.reading(MeterKey::master(), 111).left, -6.0206, 1e-4);
    EXPECT_NEAR(meters.reading(MeterKey::master(), 105).left, -6.0206, 1e-4);
}

TEST_F(MeterFixture, PeakHold) {
    const float minus3 = std::pow(10.0f, -3.0f / 20);
    // Left is -3 dB and right -20 dB, so the hold starts at -3 at time 100.
    master->raise(minus3, 0.1f);
    meters.reading(MeterKey::master(), 100);
    master->raise(0.1f, 0.1f);  // -20 dB
    EXPECT_NEAR(meters.reading(MeterKey::master(), 101).hold, -3, 1e-4);
    master->raise(0.1f, 0.1f);
    EXPECT_NEAR(meters.reading(MeterKey::master(), 101.5).hold, -3, 1e-4);  // not before 1.5 s have passed
    // Raised again because the last reading emptied the slot: without it the level would have
    // fallen 2.4 dB by 101.6, and the hold would drop to -22.4 instead of -20.
    master->raise(0.1f, 0.1f);
    EXPECT_NEAR(meters.reading(MeterKey::master(), 101.6).hold, -20, 1e-4);  // then the current level
    master->raise(0.5f, 0.5f);
    EXPECT_NEAR(meters.reading(MeterKey::master(), 101.7).hold, -6.0206, 1e-4);  // a new maximum takes it at once
}

TEST_F(MeterFixture, ClipMarksLatch) {
    master->raise(1.0f, 1.0f);
    auto r = meters.reading(MeterKey::master(), 1);
    EXPECT_EQ(r.left, 0);
    // Exactly full scale is 0 dB and does not count as clipping; the peak has to go beyond 1.0.
    EXPECT_FALSE(r.clipped);
    // A peak of 4.0 is about +12.04 dB, and the reading comes out at the engine's ceiling.
    lane->raise(4.0f, 0);
    r = meters.reading(laneKey, 1);
    EXPECT_NEAR(r.left, AudioMeterEngine::ceilingDB, 1e-9);
    EXPECT_TRUE(r.clipped);
    meters.reset();
    // A reset leaves clip marks standing, and the later reading still reports one though no new
    // peak was raised. Only clearClips takes it away here.
    EXPECT_TRUE(meters.isClipped(laneKey));
    EXPECT_TRUE(meters.reading(laneKey, 2).clipped);
    meters.clearClips();
    EXPECT_FALSE(meters.isClipped(laneKey));
    master->raise(std::numeric_limits<float>::quiet_NaN(), 0);
    // Neither NaN nor a negative number has a usable logarithm, so both must give the floor.
    EXPECT_EQ(AudioMeterEngine::level(std::numeric_limits<double>::quiet_NaN()), -60);
    EXPECT_EQ(AudioMeterEngine::level(-1), -60);
}
