// links: TavlenMedia PlatformAudio
// The real-time render callback's worst time for a 512-frame block with 8 tracks, against the
// block's duration (goal: under 10 %). The feeders decode between blocks, off the clock, as
// their threads do.
#include "platform/audio/TimelineAudioEngine.h"
#include "bench/MediaBenchFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace platform::audio;

namespace {


// A gain curve with many points, looked up per 64 frames as a clip's table is.
class RampGain final : public GainSampler {
public:
    RampGain() {
        for (int i = 0; i <= 400; ++i) points_.push_back({i * 0.5, 0.5f + 0.5f * float(i % 2)});
    }
    float value(double t) const override {
        auto it = std::upper_bound(points_.begin(), points_.end(), t, [](double x, const auto& p) { return x < p.first; });
        if (it == points_.begin()) return 1;
        if (it == points_.end()) return points_.back().second;
        const auto& a = *(it - 1);
        const auto& b = *it;
        return a.second + (b.second - a.second) * float((t - a.first) / (b.first - a.first));
    }

private:
    std::vector<std::pair<double, float>> points_;
};

void BM_RenderCallbackWorstBlock(benchmark::State& state) {
    const fs::path file = fs::temp_directory_path() / "orvik-bench-callback.flac";
    if (!fs::exists(file))
        bench::runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=30", "-af",
                    "pan=stereo|c0=c0|c1=c0", "-ar", "48000", file.string()});
    AudioEngineConfig config;
    auto gain = std::make_shared<RampGain>();
    for (int t = 0; t < 8; ++t) {
        AudioEngineConfig::Track track;
        track.name = "A" + std::to_string(t + 1);
        // Two overlapping segments per track, so each block mixes sixteen streams.
        for (int k = 0; k < 2; ++k) {
            AudioEngineConfig::Segment s;
            s.clipID = platform::Uuid::random();
            s.url = file;
            s.start = 0;
            s.end = 20;
            s.sourceStart = k * 3.0;
            s.gain = gain;
            track.segments.push_back(s);
        }
        config.tracks.push_back(track);
    }
    // An output the benchmark drives itself at the device's pace, so the feeder threads decode
    // meanwhile as they do during playback.
    struct HandOutput final : AudioOutput {
        Render render;
        bool running = false;
        void start(Render r) override { render = std::move(r); running = true; }
        void stop() override { running = false; }
        bool isRunning() const override { return running; }
        std::string name() const override { return "bench"; }
    };
    HandOutput* out = nullptr;
    TimelineAudioEngine::Options options;
    options.makeOutput = [&out] {
        auto o = std::make_unique<HandOutput>();
        out = o.get();
        return o;
    };
    using Clock = std::chrono::steady_clock;
    double worst = 0, total = 0;
    long blocks = 0, missing = 0;
    for (auto _ : state) {
        TimelineAudioEngine engine(config, TimelineAudioEngine::Mode::realtime, options);
        engine.start();
        std::vector<float> l(512), r(512);
        out->render(0, 0, 512, l.data(), r.data());
        engine.play(0);
        // The feeders open their sixteen readers and fill the rings first (on a busy machine this
        // takes more than a tenth of a second).
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const long before = engine.underruns();
        auto due = Clock::now();
        for (std::int64_t t = 512; t < 48000 * 10; t += 512) {
            const auto t0 = Clock::now();
            out->render(t, 0, 512, l.data(), r.data());
            const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
            worst = std::max(worst, dt);
            total += dt;
            ++blocks;
            benchmark::DoNotOptimize(l.data());
            due += std::chrono::microseconds(10667);
            std::this_thread::sleep_until(due);
        }
        missing += engine.underruns() - before;
        engine.stop();
    }
    const double block = 512.0 / 48000;
    state.counters["worst_us"] = worst * 1e6;
    state.counters["mean_us"] = total / double(blocks) * 1e6;
    state.counters["worst_share_of_block_pct"] = 100 * worst / block;
    state.counters["missing_frames"] = double(missing);
}
BENCHMARK(BM_RenderCallbackWorstBlock)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
