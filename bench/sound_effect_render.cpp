// links: TavlenTools
// The sound-effect synthesizer rendering all sixteen presets at 10 s each, beside sox making
// the same seconds of stereo audio (16 runs of 10 s of pink noise through a low-pass and its
// reverb) in the same run; reported as seconds of each and the ratios (our time / sox's time),
// by the clock and in processor time.
#include "Tavlen/tools/soundeffects/SoundEffectSynth.h"
#include "bench/ChildTimes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

constexpr double kSeconds = 10;

void BM_SoundEffectsAgainstSoxSynth(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / "orvik-bench-sound-effects";
    fs::create_directories(folder);
    const std::string output = (folder / "out.wav").string();
    const std::vector<std::string> sox = {"sox", "-n", "-r", "48000", "-c", "2", output, "synth", "10",
                                          "pinknoise", "lowpass", "3000", "reverb"};
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0, oursCpu = 0, theirsCpu = 0, audioSeconds = 0;
    for (auto _ : state) {
        const double cpu0 = bench::selfCpu();
        const auto t0 = Clock::now();
        for (const SoundEffectPreset preset : allSoundEffectPresets) {
            SoundEffectParameters parameters;
            parameters.preset = preset;
            parameters.duration = kSeconds;
            const SoundEffectRender render = SoundEffectSynth::render(parameters);
            audioSeconds += static_cast<double>(render.audio.size()) / SoundEffectSynth::sampleRate;
            benchmark::DoNotOptimize(render.audio.left.data());
        }
        const auto t1 = Clock::now();
        oursCpu += bench::selfCpu() - cpu0;
        for (std::size_t i = 0; i < allSoundEffectPresets.size(); ++i) {
            const bench::ChildTimes run = bench::runTimed(sox);
            if (run.wall < 0) {
                state.SkipWithError("sox failed");
                return;
            }
            theirsCpu += run.cpu;
        }
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours / n;
    state.counters["sox_s"] = theirs / n;
    state.counters["ours_audio_s"] = audioSeconds / n;
    state.counters["ours_over_sox"] = ours / theirs;
    // Processor time, steadier than the clock on a busy machine.
    state.counters["ours_cpu_s"] = oursCpu / n;
    state.counters["sox_cpu_s"] = theirsCpu / n;
    state.counters["cpu_ours_over_sox"] = oursCpu / theirsCpu;
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_SoundEffectsAgainstSoxSynth)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
