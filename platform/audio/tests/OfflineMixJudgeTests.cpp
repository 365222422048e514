// The offline mix of a small timeline against the same mix made by an ffmpeg filter graph.
#include "platform/audio/TimelineAudioEngine.h"

#include "AudioTestFiles.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

using namespace platform::audio;

namespace {

using Points = std::vector<std::pair<double, float>>;

std::vector<float> rawFloats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

std::vector<float> ffmpegMix(const std::vector<std::filesystem::path>& inputs, const std::string& graph, const std::string& name) {
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
    for (const auto& in : inputs) {
        argv.push_back("-i");
        argv.push_back("file:" + in.string());
    }
    const auto out = audiotest::folder() / name;
    for (const char* a : {"-filter_complex", graph.c_str(), "-map", "[out]", "-f", "f32le", "-ar", "48000", "-ac", "2"})
        argv.emplace_back(a);
    argv.push_back(out.string());
    const auto r = mediatest::runTool(argv);
    EXPECT_EQ(r.exitCode, 0) << graph;
    return rawFloats(out);
}

std::vector<float> engineMix(const AudioEngineConfig& config) {
    TimelineAudioEngine e(config, TimelineAudioEngine::Mode::offline);
    audiotest::CollectingSink sink(1 << 30);
    bool cancelled = false;
    e.renderOffline({}, cancelled, sink, config.duration);
    return sink.samples();
}

// Root-mean-square level in dB of the left channel over [from, to) frames.
double rmsDb(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to && 2 * i < s.size(); ++i) sum += double(s[2 * i]) * s[2 * i];
    return 10 * std::log10(sum / double(to - from) + 1e-20);
}

int zeroCrossings(const std::vector<float>& s, std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i) n += (s[2 * i - 2] < 0) != (s[2 * i] < 0);
    return n;
}

AudioEngineConfig::Track track(std::string name, std::vector<AudioEngineConfig::Segment> segments) {
    AudioEngineConfig::Track t;
    t.name = std::move(name);
    t.segments = std::move(segments);
    return t;
}

class OfflineMixJudge : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("ffmpeg");
        a = audiotest::sound("j440.wav", "sine=frequency=440:duration=4");
        b = audiotest::sound("j660.wav", "sine=frequency=660:duration=4");
        c = audiotest::sound("j330.wav", "sine=frequency=330:duration=4", 44100);
    }
    std::filesystem::path a, b, c;
};

}  // namespace

// Two overlapping clips with linear fades and a falling volume curve: sample for sample.
TEST_F(OfflineMixJudge, OverlappingClipsWithFadesAndACurveMatchFfmpeg) {
    auto clipA = audiotest::segment(a, 0, 2);
    clipA.gain = std::make_shared<audiotest::PointGain>(Points{{0, 0}, {0.5, 1}, {1.5, 1}, {2, 0}});
    auto clipB = audiotest::segment(b, 1.5, 3.5, 0.5);
    clipB.gain = std::make_shared<audiotest::PointGain>(Points{{1.5, 1}, {3.5, 0.25f}});
    // On one track, and on two, whose feeders decode side by side while the mix runs.
    AudioEngineConfig oneTrack;
    oneTrack.tracks.push_back(track("main", {clipA, clipB}));
    oneTrack.tracks[0].fader = 0.8f;
    oneTrack.master = 0.9f;
    oneTrack.duration = 3.5;
    AudioEngineConfig twoTracks = oneTrack;
    twoTracks.tracks = {track("main", {clipA}), track("lane", {clipB})};
    for (auto& t : twoTracks.tracks) t.fader = 0.8f;

    const auto ref = ffmpegMix({a, b},
                               "[0:a]atrim=0:2,asetpts=PTS-STARTPTS,afade=t=in:d=0.5,afade=t=out:st=1.5:d=0.5[x];"
                               "[1:a]atrim=0.5:2.5,asetpts=PTS-STARTPTS,aeval='val(0)*(1-0.375*t)|val(1)*(1-0.375*t)',"
                               "adelay=1500|1500[y];"
                               "[x][y]amix=inputs=2:normalize=0:duration=longest,volume=0.72,atrim=0:3.5[out]",
                               "judge-fades.f32");
    for (const AudioEngineConfig& config : {oneTrack, twoTracks}) {
        SCOPED_TRACE(config.tracks.size());
        const auto ours = engineMix(config);
        ASSERT_EQ(ours.size(), std::size_t(3.5 * 48000 * 2));
        ASSERT_GE(ref.size(), ours.size());
        EXPECT_GT(rmsDb(ours, 48000, 96000), -30);  // a silent mix would match a silent reference
        double worst = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, double(std::fabs(ours[i] - ref[i])));
        EXPECT_LT(worst, 2e-3);
    }
}

// A clip at 1.5x speed: the stretch keeps the pitch and the level that ffmpeg's atempo gives.
TEST_F(OfflineMixJudge, ASpeedChangeKeepsPitchAndLevelLikeAtempo) {
    auto fast = audiotest::segment(c, 0.5, 2.5, 0, 1.5);
    fast.gain = std::make_shared<audiotest::PointGain>(Points{{0.5, 0.5f}});
    auto plain = audiotest::segment(a, 0, 3);
    AudioEngineConfig config;
    config.tracks.push_back(track("main", {plain}));
    config.tracks.push_back(track("A1", {fast}));
    config.duration = 3;

    const auto ours = engineMix(config);
    const auto ref = ffmpegMix({a, c},
                               "[0:a]atrim=0:3,asetpts=PTS-STARTPTS[x];"
                               "[1:a]aresample=48000,atrim=0:3,asetpts=PTS-STARTPTS,atempo=1.5,volume=0.5,"
                               "adelay=500|500[y];"
                               "[x][y]amix=inputs=2:normalize=0:duration=longest,atrim=0:3[out]",
                               "judge-tempo.f32");
    ASSERT_EQ(ours.size(), std::size_t(3 * 48000 * 2));
    ASSERT_GE(ref.size(), ours.size());
    // Levels in 50 ms windows inside the stretched clip (its edges differ by the algorithms'
    // latency handling).
    for (std::size_t w = 30000; w + 2400 <= 115000; w += 2400)
        EXPECT_NEAR(rmsDb(ours, w, w + 2400), rmsDb(ref, w, w + 2400), 0.5) << "window at frame " << w;
    // Alone, the stretched clip still sounds at 330 Hz: compare it with the plain clip removed.
    auto alone = config;
    alone.tracks.erase(alone.tracks.begin());
    const auto fastOnly = engineMix(alone);
    EXPECT_NEAR(zeroCrossings(fastOnly, 48000, 96000), 660, 6);
}
