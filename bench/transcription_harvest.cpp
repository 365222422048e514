// links: TavlenSubtitles
// Ten minutes of eSpeak NG speech transcribed through the transcript harvester (model load,
// five two-minute windows read from the file, recognition, a cache save after each window)
// against `pocketsphinx_continuous` over the same audio, in the same run; then the cached rerun
// of the same harvest against the first. Goals: ours within 1.1x of the command line, the
// rerun at least 50x faster than the first run. Counters hold both real-time factors (wall
// seconds per second of audio), CPU seconds and the ratios.
#include "bench/ChildTimes.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"
#include "Tavlen/subtitles/transcription/SpeechModelLeases.h"
#include "Tavlen/subtitles/transcription/TranscriptHarvester.h"
#include "Tavlen/subtitles/transcription/TranscriptSidecarStore.h"


using namespace tavlen;
namespace fs = std::filesystem;

namespace {

constexpr double speechSeconds = 600;

const char* const paragraphs[] = {
    "The morning train was late again, so we waited on the platform and talked about the weather and the long "
    "winter that was still ahead of us.",
    "My sister works at the library in the center of town. She likes to read old books about ships, islands and "
    "the people who sailed across the sea.",
    "After lunch we walked down to the river and watched the small boats. A man was selling coffee and warm bread "
    "from a little wooden cart.",
    "The children played in the garden until it was dark. Then their mother called them inside for dinner, and "
    "everybody sat down at the table.",
    "Please remember to close the windows before you leave the house. The forecast says there will be heavy rain "
    "and strong wind tonight.",
    "Our team finished the project one week early. The manager was very happy and invited all of us to a small "
    "party on Friday evening.",
};

using Times = bench::ChildTimes;

Times run(const std::vector<std::string>& argv) { return bench::runTimed(argv); }

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

fs::path workFolder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / "orvik-bench-transcription";
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// The paragraphs spoken with 1.5 s pauses, looped to ten minutes of 16 kHz mono; also as raw
// samples for the command line.
std::pair<fs::path, fs::path> speech() {
    const fs::path wav = workFolder() / "speech.wav";
    const fs::path raw = workFolder() / "speech.raw";
    if (fs::exists(wav) && fs::exists(raw)) return {wav, raw};
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    std::string graph;
    const int n = static_cast<int>(std::size(paragraphs));
    for (int i = 0; i < n; ++i) {
        const fs::path part = workFolder() / ("p" + std::to_string(i) + ".wav");
        run({"espeak-ng", "-v", "en-us", "-s", "150", "-w", part.string(), paragraphs[i]});
        args.insert(args.end(), {"-i", part.string()});
        graph += "[" + std::to_string(i) + "]aresample=16000,apad=pad_dur=1.5[a" + std::to_string(i) + "];";
    }
    for (int i = 0; i < n; ++i) graph += "[a" + std::to_string(i) + "]";
    graph += "concat=n=" + std::to_string(n) + ":v=0:a=1,aloop=loop=-1:size=20000000,atrim=0:" +
             std::to_string(static_cast<int>(speechSeconds)) + "[out]";
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[out]", "-ac", "1", "-ar", "16000", wav.string()});
    run(args);
    run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav.string(), "-f", "s16le", "-ac", "1", "-ar", "16000",
         raw.string()});
    return {wav, raw};
}

SubtitleAudibleClips::SoundClip clipOf(const fs::path& file) {
    SubtitleAudibleClips::SoundClip c;
    c.clipID = platform::Uuid::random();
    c.url = file;
    c.name = file.stem().string();
    c.fingerprint = TranscriptSidecarStore::fingerprint(file, static_cast<std::int64_t>(fs::file_size(file)), speechSeconds);
    c.knownAssetDuration = speechSeconds;
    c.sourceDuration = speechSeconds;
    return c;
}

Times harvestOnce(PocketSphinxEngine& engine, const SubtitleAudibleClips::SoundClip& clip) {
    SpeechModelLeases leases(engine);
    TranscriptHarvester h;
    h.service = std::make_shared<SpeechTranscriptionService>(engine, leases);
    h.token = std::make_shared<ExportCancellationToken>();
    const double cpu0 = threadCpu();
    const auto begin = std::chrono::steady_clock::now();
    h.harvest({clip}, "en-US");
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(end - begin).count(), threadCpu() - cpu0};
}

void harvestTenMinutes(benchmark::State& state) {
    const auto [wav, raw] = speech();
    const auto clip = clipOf(wav);
    const fs::path cache = workFolder() / "cache";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    Times ours{0, 0}, cli{0, 0}, cached{0, 0};
    int reruns = 0;
    for (auto _ : state) {
        fs::remove_all(cache);
        const Times reference = run({"pocketsphinx_continuous", "-infile", raw.string(), "-logfn", "/dev/null"});
        if (reference.wall < 0) {
            state.SkipWithError("pocketsphinx_continuous failed");
            return;
        }
        PocketSphinxEngine engine;  // a fresh engine: the model is loaded inside the timing, as the command line does
        const Times first = harvestOnce(engine, clip);
        state.SetIterationTime(first.wall);
        ours.wall += first.wall;
        ours.cpu += first.cpu;
        cli.wall += reference.wall;
        cli.cpu += reference.cpu;
        for (int i = 0; i < 5; ++i, ++reruns) {
            const Times again = harvestOnce(engine, clip);
            cached.wall += again.wall;
            cached.cpu += again.cpu;
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_rtf"] = ours.wall / n / speechSeconds;
    state.counters["cli_rtf"] = cli.wall / n / speechSeconds;
    state.counters["ours/cli"] = ours.wall / cli.wall;
    state.counters["cpu ours/cli"] = ours.cpu / cli.cpu;
    state.counters["cached_ms"] = cached.wall / reruns * 1000;
    state.counters["first/cached"] = (ours.wall / n) / (cached.wall / reruns);
}

}  // namespace

BENCHMARK(harvestTenMinutes)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
