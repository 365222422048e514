#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/audio/AIGeneratedAudio.h"
#include "Tavlen/tests/ai/audio/AudioStreamProbe.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

using audiotest::probeAudioStream;

std::vector<float> generatedSine(double seconds, double rate, double amplitude, double hz) {
    std::vector<float> s(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
    return s;
}

// Steady white noise, the same every run: a sound that takes the whole bit rate, where a plain
// tone codes in a fraction of it.
std::vector<float> generatedNoise(double seconds, double rate, float amplitude) {
    std::minstd_rand draw(7);
    std::uniform_real_distribution<float> spread(-amplitude, amplitude);
    std::vector<float> s(static_cast<std::size_t>(seconds * rate));
    for (float& x : s) x = spread(draw);
    return s;
}

class AIGeneratedAudio : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("generated-audio-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(AIGeneratedAudio, VoiceoverIsLevelledMonoAACAt64kbit) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    const fs::path file = folder / "line.m4a";
    const auto levelled = writeVoiceoverAudio(generatedNoise(2.5, 24000, 0.05f), 24000, file);
    ASSERT_EQ(levelled.size(), 60000U);
    float peak = 0;
    for (float x : levelled) peak = std::max(peak, std::fabs(x));
    EXPECT_LE(peak, 0.891f + 1e-6f);
    EXPECT_GT(peak, 0.1f);  // raised toward the speech level
    const audiotest::AudioStreamProbe p = probeAudioStream(file);
    EXPECT_EQ(p.codec, "aac");
    EXPECT_EQ(p.channels, 1);
    EXPECT_NEAR(p.bitRate, 64000, 8000);
    EXPECT_NEAR(p.duration, 2.5, 0.05);
}

// Samples of a program's float output file.
std::vector<float> floatsOf(const fs::path& raw) {
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> samples;
    for (float x; in.read(reinterpret_cast<char*>(&x), sizeof x);) samples.push_back(x);
    return samples;
}

// The highest peak of `file` decoded by ffmpeg, in dBFS (-inf where it could not be decoded).
float decodedPeakDb(const fs::path& file, const fs::path& folder) {
    const fs::path heard = folder / "heard.f32";
    if (mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "f32le", heard.string()}).exitCode != 0)
        return -std::numeric_limits<float>::infinity();
    float peak = 0;
    for (float x : floatsOf(heard)) peak = std::max(peak, std::fabs(x));
    return 20 * std::log10(peak);
}

// Speech levelled up to the ceiling keeps its peaks under full scale once the file is decoded:
// lines for which the codec's two-loop search overshot the ceiling by up to 0.9 dB.
TEST_F(AIGeneratedAudio, VoiceoverPeaksStayUnderTheCeilingWhenDecoded) {
    ORVIK_REQUIRE_TOOL("espeak-ng");
    ORVIK_REQUIRE_TOOL("ffmpeg");
    struct Line {
        const char* voice;
        int rate;
    };
    const char* text = "The quick brown fox jumps over the lazy dog";
    for (const Line& line : {Line{"en-us+f3", 24000}, Line{"en-gb", 22050}}) {
        SCOPED_TRACE(line.voice);
        const std::string rate = std::to_string(line.rate);
        ASSERT_EQ(mediatest::runTool({"espeak-ng", "-v", line.voice, "-w", (folder / "said.wav").string(), text}).exitCode, 0);
        ASSERT_EQ(mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-i", (folder / "said.wav").string(), "-ar", rate, "-f",
                                      "f32le", (folder / "said.f32").string()})
                      .exitCode,
                  0);
        const fs::path file = folder / "said.m4a";
        writeVoiceoverAudio(floatsOf(folder / "said.f32"), line.rate, file);
        const float peak = decodedPeakDb(file, folder);
        EXPECT_GT(peak, -100.0f) << "the file decodes";
        EXPECT_LE(peak, -0.8f);
    }
}

// Short bursts of a 4 kHz square wave in noise, every 100 ms: the codec lifts them by about
// 3 dB, past the margin the line is encoded with (to +0.9 dBFS), so the windows that went over
// are turned down and the line written again.
TEST_F(AIGeneratedAudio, VoiceoverBurstsTheCodecLiftsAreTurnedDownUnderTheCeiling) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    constexpr int rate = 24000;
    std::vector<float> said = generatedNoise(2, rate, 0.1f);
    for (std::size_t start = 1200; start + 48 < said.size(); start += 2400)
        for (std::size_t i = start; i < start + 24; ++i) said[i] = ((i - start) / 3) % 2 ? -0.9f : 0.9f;
    const fs::path file = folder / "bursts.m4a";
    const auto levelled = writeVoiceoverAudio(said, rate, file);
    ASSERT_EQ(levelled.size(), said.size());
    const float peak = decodedPeakDb(file, folder);
    EXPECT_GT(peak, -100.0f) << "the file decodes";
    EXPECT_LE(peak, -0.8f);
}

// The highest peak of `file` in dBFS as ffmpeg's astats measures the decoded sound; NaN when it
// gives none.
double astatsPeakDb(const fs::path& file) {
    const auto r = mediatest::runTool(
        {"ffmpeg", "-nostats", "-i", file.string(), "-af", "astats=measure_perchannel=none", "-f", "null", "-"}, true);
    const std::string key = "Peak level dB: ";
    const std::size_t at = r.out.rfind(key);
    if (r.exitCode != 0 || at == std::string::npos) return std::nan("");
    return std::stod(r.out.substr(at + key.size()));
}

// Lines loud enough for the limiter to act: the written file reaches the ceiling of about -1 dBFS
// and no decoded sample goes past it.
TEST_F(AIGeneratedAudio, VoiceoverFilesPeakAtTheCeilingAndNotPastIt) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    constexpr int rate = 24000;
    struct Line {
        const char* name;
        std::vector<float> said;
    };
    std::vector<Line> lines;
    {
        // Noise with a full-scale click every 250 ms: the clicks stand far above the speech level.
        std::vector<float> said = generatedNoise(2, rate, 0.1f);
        for (std::size_t at = 3000; at < said.size(); at += 6000) said[at] = 1.0f;
        lines.push_back({"clicks in noise", std::move(said)});
    }
    {
        // A 300 Hz tone at 0.05 that swells to full scale for 100 ms every half second.
        std::vector<float> said = generatedSine(2, rate, 0.05, 300);
        for (std::size_t i = 0; i < said.size(); ++i)
            if (i % 12000 >= 6000 && i % 12000 < 8400) said[i] *= 20;
        lines.push_back({"swelling tone", std::move(said)});
    }
    {
        std::vector<float> said = generatedNoise(2, rate, 0.1f);
        for (std::size_t start = 1200; start + 48 < said.size(); start += 2400)
            for (std::size_t i = start; i < start + 24; ++i) said[i] = ((i - start) / 3) % 2 ? -0.9f : 0.9f;
        lines.push_back({"square bursts", std::move(said)});
    }
    const double ceilingDb = 20 * std::log10(static_cast<double>(0.891f));
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        const fs::path file = folder / "loud.m4a";
        writeVoiceoverAudio(line.said, rate, file);
        const double peak = astatsPeakDb(file);
        ASSERT_FALSE(std::isnan(peak)) << "astats measured the file";
        EXPECT_LE(peak, ceilingDb + 1e-3);
        EXPECT_GE(peak, ceilingDb - 0.5) << "held a good way under the ceiling";
    }
}

TEST_F(AIGeneratedAudio, SoundEffectIsStereoAACAt160kbit) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    const fs::path file = folder / "whoosh.m4a";
    writeSoundEffectAudio({generatedSine(3, 48000, 0.5, 440), generatedSine(3, 48000, 0.5, 660)}, 48000, file);
    const audiotest::AudioStreamProbe p = probeAudioStream(file);
    EXPECT_EQ(p.codec, "aac");
    EXPECT_EQ(p.channels, 2);
    EXPECT_NEAR(p.bitRate, 160000, 16000);
    EXPECT_NEAR(p.duration, 3, 0.05);
}

TEST_F(AIGeneratedAudio, NothingToWriteIsRefusedAndTouchesNoFile) {
    struct Case {
        std::function<void()> write;
        std::string message;
    };
    const fs::path file = folder / "none.m4a";
    const std::vector<Case> cases{
        {[&] { writeVoiceoverAudio({}, 24000, file); }, "The voiceover came out empty."},
        {[&] { writeVoiceoverAudio({0.1f}, 0, file); }, "The voiceover came out empty."},
        {[&] { writeSoundEffectAudio({{0.1f}}, 48000, file); }, "The sound effect came out empty."},
        {[&] { writeSoundEffectAudio({{0.1f}, {0.1f, 0.2f}}, 48000, file); }, "The sound effect came out empty."},
        {[&] { writeSoundEffectAudio({{}, {}}, 48000, file); }, "The sound effect came out empty."},
        // Below one frame per second the one-second chunks would hold no frame.
        {[&] {
             std::vector<std::vector<float>> channels{{0.1f}};
             writeAACAudio(channels, 0.5, 64000, file, "voiceover");
         },
         "The voiceover came out empty."},
    };
    for (const Case& c : cases) {
        try {
            c.write();
            ADD_FAILURE() << c.message;
        } catch (const AIToolError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(AIGeneratedAudio, FailedWriteKeepsTheFileThatWasThere) {
    const fs::path file = folder / "kept.m4a";
    { std::ofstream(file) << "earlier"; }
    // A destination whose folder is missing: the write fails, nothing is left behind.
    try {
        writeVoiceoverAudio(generatedSine(1, 24000, 0.1, 200), 24000, folder / "missing" / "x.m4a");
        FAIL();
    } catch (const AIToolError& e) {
        EXPECT_EQ(e.message().rfind("Orvik could not write the voiceover file x.m4a: ", 0), 0U) << e.message();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // A successful write replaces it whole.
    writeVoiceoverAudio(generatedSine(1, 24000, 0.1, 200), 24000, file);
    EXPECT_GT(fs::file_size(file), 100U);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tavlen
