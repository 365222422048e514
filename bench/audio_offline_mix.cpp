// links: TavlenMedia PlatformAudio
// The offline mixdown of 8 tracks of 10 minutes with fades and volume curves, beside ffmpeg's
// amix of the same inputs with the same fades and gains, in one run; reported as real-time
// factors and the ratio (ffmpeg time / our time).
#include "Tavlen/media/playback/AudioEngineConfigBuild.h"
#include "core/media/FileURL.h"
#include "platform/audio/TimelineAudioEngine.h"
#include "bench/MediaBenchFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

constexpr int kTracks = 8;
// The fade-out start of 598 and the curve times up to 600 are written out as numbers below, so a
// new length has to be carried into the timeline and the filter graph too.
constexpr double kSeconds = 600;


std::vector<fs::path> makeInputs() {
    const fs::path folder = fs::temp_directory_path() / "orvik-bench-audio-mix";
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int i = 0; i < kTracks; ++i) {
        const fs::path p = folder / ("track-" + std::to_string(i) + ".flac");
        // An existing file is reused by its name alone. After a change to the tone or the length,
        // the folder must be deleted or the old inputs stay in use.
        if (!fs::exists(p))
            bench::runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=" + std::to_string(220 + 55 * i) + ":duration=" + std::to_string(int(kSeconds)),
                        "-af", "pan=stereo|c0=c0|c1=c0", "-ar", "48000", p.string()});
        files.push_back(p);
    }
    return files;
}

// One audio lane per input: a whole-length clip with 2 s fades and a volume curve dipping to
// -12 dB and back.
TimelineState timeline(const std::vector<fs::path>& files) {
    TimelineState s;
    std::vector<EditLane> lanes;
    for (const auto& f : files) {
        EditClip c;
        c.sourceURL = FileURL::fromPath(f);
        c.isAudioOnly = true;
        c.sourceDuration = kSeconds;
        c.fadeInDuration = 2;
        c.fadeOutDuration = 2;
        // Pairs of seconds and decibels. The filter graph meets the same points as linear gains:
        // -12 dB is about 0.251 and -6 dB about 0.501.
        c.volumeCurve = KeyframeTrack({{0, 0}, {200, -12}, {400, 0}, {600, -6}});
        EditLane lane;
        lane.clips = SharedList<EditClip>({c});
        lanes.push_back(lane);
    }
    s.audioTracks = SharedList<EditLane>(lanes);
    return s;
}

// Takes the mix and only counts its frames, so no encoding or disk writing enters our time, as
// ffmpeg's null output does for the other side.
class NullSink final : public platform::audio::FrameSink {
public:
    // 600 s at 48,000 frames a second is 28,800,000 frames.
    std::int64_t limit() const override { return std::int64_t(kSeconds * 48000); }
    std::int64_t received() const override { return received_; }
    void append(const float*, std::int64_t, std::int64_t frames) override { received_ += frames; }
    std::int64_t received_ = 0;
};

void BM_OfflineMixAgainstFfmpegAmix(benchmark::State& state) {
    const auto files = makeInputs();
    const auto config = AudioEngineConfigBuild::build(timeline(files));
    std::vector<std::string> ff{"ffmpeg", "-nostdin", "-y"};
    std::string graph;
    for (int i = 0; i < kTracks; ++i) {
        ff.push_back("-i");
        ff.push_back("file:" + files[std::size_t(i)].string());
        // One chain per input, from [0:a] to [a0] and so on. The volume falls from 1 to 0.251 at
        // 200 s, returns to 1 at 400 s and ends at 0.501; at 100 s it is 1 - 0.749 * 0.5 = 0.6255.
        // Without eval=frame the expression would be evaluated once, not followed over time.
        graph += "[" + std::to_string(i) + ":a]afade=t=in:d=2,afade=t=out:st=598:d=2,"
                 "volume='if(lt(t,200),1-0.749*t/200,if(lt(t,400),0.251+0.749*(t-200)/200,1-0.499*(t-400)/200))':eval=frame[a" +
                 std::to_string(i) + "];";
    }
    for (int i = 0; i < kTracks; ++i) graph += "[a" + std::to_string(i) + "]";
    // With normalize=0 amix adds the inputs at their own level instead of scaling them down by
    // their number.
    graph += "amix=inputs=" + std::to_string(kTracks) + ":normalize=0[out]";
    for (const char* a : {"-filter_complex", graph.c_str(), "-map", "[out]", "-f", "null", "-"}) ff.emplace_back(a);

    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // Building the engine is inside our time, just as starting the process is inside ffmpeg's.
        // The engine is destroyed at the end of the loop body, after the last clock reading.
        platform::audio::TimelineAudioEngine engine(config, platform::audio::TimelineAudioEngine::Mode::offline);
        NullSink sink;
        bool cancelled = false;
        engine.renderOffline({}, cancelled, sink, kSeconds);
        benchmark::DoNotOptimize(sink.received_);
        auto t1 = Clock::now();
        const int rc = bench::runQuietly(ff);
        auto t2 = Clock::now();
        if (rc != 0) state.SkipWithError("ffmpeg failed");
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    // The length of the mix over the mean time: two runs taking 12 s together average 6 s, which
    // gives 100 times real time.
    state.counters["ours_x_realtime"] = kSeconds / (ours / n);
    state.counters["ffmpeg_x_realtime"] = kSeconds / (theirs / n);
    // Both sums cover the same iterations, so the count cancels out; above 1 means our mix is
    // faster.
    state.counters["ffmpeg_over_ours"] = theirs / ours;
}
BENCHMARK(BM_OfflineMixAgainstFfmpegAmix)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
