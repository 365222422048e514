#include "Tavlen/ai/audio/AIVoiceLevel.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

constexpr double kRate = 24000;

std::vector<float> tone(double seconds, double amplitude, double hz = 220, double rate = kRate) {
    std::vector<float> s(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
    return s;
}

double dB(double amplitude) { return 20 * std::log10(amplitude); }

// The levelled samples judged by ffmpeg's astats over 20 ms windows and by sox's stats.
class VoiceLevelJudged : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("voice-level-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path rawFile(const std::vector<float>& samples) {
        const fs::path file = folder / ("s" + std::to_string(counter++) + ".f32");
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * sizeof(float)));
        return file;
    }

    // The RMS level (dBFS) of every full 20 ms window, as astats measures it.
    std::vector<double> windowLevels(const std::vector<float>& samples) {
        const fs::path raw = rawFile(samples);
        const fs::path report = folder / "astats.txt";
        const auto result = mediatest::runTool(
            {"ffmpeg", "-v", "error", "-y", "-f", "f32le", "-ar", "24000", "-ac", "1", "-i", raw.string(), "-af",
             "asetnsamples=n=480:p=0,astats=metadata=1:reset=1,ametadata=print:key=lavfi.astats.Overall.RMS_level:file=" +
                 report.string(),
             "-f", "null", "-"},
            true);
        EXPECT_EQ(result.exitCode, 0) << result.out;
        std::vector<double> levels;
        std::ifstream in(report);
        std::string line;
        while (std::getline(in, line)) {
            const auto at = line.find("RMS_level=");
            if (at == std::string::npos) continue;
            const std::string value = line.substr(at + 10);
            levels.push_back(value == "-inf" ? -1000 : std::stod(value));
        }
        return levels;
    }

    // sox's "Pk lev dB" of the samples.
    double soxPeak(const std::vector<float>& samples) {
        const fs::path raw = rawFile(samples);
        const auto result = mediatest::runTool(
            {"sox", "-t", "f32", "-r", "24000", "-c", "1", raw.string(), "-n", "stats"}, true);
        EXPECT_EQ(result.exitCode, 0) << result.out;
        std::istringstream in(result.out);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("Pk lev dB", 0) == 0) return std::stod(line.substr(9));
        ADD_FAILURE() << "no peak in " << result.out;
        return 0;
    }

    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? -1000 : values[values.size() / 2];
    }

    fs::path folder;
    int counter = 0;
};

TEST_F(VoiceLevelJudged, SteadyTonesReachTheSpeechLevelWithinTheGainLimit) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    struct Case {
        double amplitude;
        double expectedGain;
    };
    // 0.1 peak (RMS 0.0707) is raised; RMS 0.5 is lowered with no lower bound; RMS 0.01 stops at 4×.
    const Case cases[] = {{0.1, 0.126 / (0.1 / std::sqrt(2))},
                          {0.5 * std::sqrt(2), 0.252},
                          {0.01 * std::sqrt(2), 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amplitude);
        const auto input = tone(1.0, c.amplitude);
        EXPECT_NEAR(AIVoiceLevel::loudnessGain(input, kRate), c.expectedGain, c.expectedGain * 0.01);
        const auto out = AIVoiceLevel::level(input, kRate);
        ASSERT_EQ(out.size(), input.size());
        const double wanted = dB(std::min(0.891, c.amplitude * c.expectedGain) / std::sqrt(2));
        EXPECT_NEAR(median(windowLevels(out)), wanted, 0.1);
    }
}

TEST_F(VoiceLevelJudged, NearSilenceIsLeftAlone) {
    ORVIK_REQUIRE_TOOL("sox");
    const auto input = tone(0.5, 0.005);  // RMS 0.0035, under the gate in every window
    EXPECT_EQ(AIVoiceLevel::loudnessGain(input, kRate), 1.0f);
    const auto out = AIVoiceLevel::level(input, kRate);
    EXPECT_EQ(out, input);
    EXPECT_NEAR(soxPeak(out), dB(0.005), 0.05);
}

TEST_F(VoiceLevelJudged, AClickIsLeftOutOfTheMeasureAndLimited) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("sox");
    auto input = tone(1.0, 0.05);
    for (std::size_t i = 12000; i < 12048; ++i) input[i] = (i % 2 == 0) ? 1.0f : -1.0f;
    auto without = tone(1.0, 0.05);
    // Counted, the click's window would lower the gain by a third; left out, it barely moves.
    const float clean = AIVoiceLevel::loudnessGain(without, kRate);
    EXPECT_NEAR(AIVoiceLevel::loudnessGain(input, kRate), clean, clean * 0.005);
    const auto out = AIVoiceLevel::level(input, kRate);
    EXPECT_LE(soxPeak(out), dB(0.891) + 0.01);
    // The speech around the click keeps the speech level.
    EXPECT_NEAR(median(windowLevels(out)), dB(0.126), 0.1);
    // The click's 10 ms window and its neighbours are held at or below the ceiling's share.
    const float gain = AIVoiceLevel::loudnessGain(input, kRate);
    for (std::size_t i = 11760; i < 12300; ++i) EXPECT_LE(std::fabs(out[i]), std::fabs(input[i] * gain) * 0.8911f + 1e-6f);
}

TEST_F(VoiceLevelJudged, LoudAndQuietHalvesCountWhileWithinFourTimesTheMedian) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    auto input = tone(1.0, 0.02 * std::sqrt(2));
    const auto loud = tone(1.0, 0.07 * std::sqrt(2));
    input.insert(input.end(), loud.begin(), loud.end());
    // Both halves count: the mean square of the two levels sets the gain.
    const double rms = std::sqrt((0.02 * 0.02 + 0.07 * 0.07) / 2);
    EXPECT_NEAR(AIVoiceLevel::loudnessGain(input, kRate), 0.126 / rms, 0.126 / rms * 0.01);
    const auto levels = windowLevels(AIVoiceLevel::level(input, kRate));
    ASSERT_GE(levels.size(), 98U);
    EXPECT_NEAR(levels[25], dB(0.02 * 0.126 / rms), 0.1);
    EXPECT_NEAR(levels[75], dB(0.07 * 0.126 / rms), 0.1);
}

TEST(VoiceLevel, ALimitedSignalNeverPassesTheCeiling) {
    // A full-scale square wave at 44.1 kHz: every window is over, the result is clamped.
    std::vector<float> input(4410);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = (i / 50) % 2 ? 1.0f : -1.0f;
    auto out = input;
    AIVoiceLevel::limitPeaks(out, 44100);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(std::fabs(out[i]), 0.891f, 1e-5f) << i;
}

TEST(VoiceLevel, OneSampleIsAWindowOfItsOwn) {
    EXPECT_NEAR(AIVoiceLevel::loudnessGain({0.1f}, 44100), 1.26f, 1e-4f);
    EXPECT_EQ(AIVoiceLevel::loudnessGain({0.001f}, 44100), 1.0f);  // under the gate
    const auto out = AIVoiceLevel::level({0.5f}, 44100);
    ASSERT_EQ(out.size(), 1U);
    EXPECT_FLOAT_EQ(out[0], 0.126f);
}

TEST(VoiceLevel, ThePeakPullsItsNeighboursDownAndEasesBack) {
    // 10 ms windows of 240 samples at 24 kHz; one sample at 1.0 in window 5.
    std::vector<float> input(24000, 0.5f);
    input[5 * 240 + 100] = 1.0f;
    auto out = input;
    AIVoiceLevel::limitPeaks(out, kRate);
    const float g = 0.891f;
    EXPECT_NEAR(out[4 * 240 + 120] / 0.5f, g, 1e-5);   // centre of the window before
    EXPECT_NEAR(out[6 * 240 + 120] / 0.5f, g, 1e-5);   // centre of the window after
    EXPECT_NEAR(out[3 * 240 + 120] / 0.5f, 1.0, 1e-5); // two windows away: untouched
    const float between = out[3 * 240 + 240] / 0.5f;   // halfway between the centres of 3 and 4
    EXPECT_GT(between, g);
    EXPECT_LT(between, 1.0f);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out.back(), 0.5f);
}

}  // namespace
}  // namespace tavlen
