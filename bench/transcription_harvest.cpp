// links: TavlenSubtitles
// Ten minutes of eSpeak NG speech transcribed through the transcript harvester (model load,
// five two-minute windows read from the file, recognition, a cache save after each window)
// against `pocketsphinx_continuous` over the same audio, in the same run; then the cached rerun
// of the same harvest against the first. Goals: ours within 1.1x of the command line, the
// rerun at least 50x faster than the first run. Counters hold both real-time factors (wall
// seconds per second of audio), CPU seconds and the ratios, and the word error rate of both
// transcripts against the text eSpeak was given, so that a loss of words anywhere on our road
// (window reading, the engine's settings, the harvest's joins) shows beside the command line's.
#include "bench/ChildTimes.h"
#include "bench/WordErrorRate.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

double secondsOf(const fs::path& wav) {
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    if (!f) return 0;
    sf_close(f);
    return info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0;
}

struct Speech {
    fs::path wav, raw;
    std::string text;  // what was spoken, in order
};

// The paragraphs spoken with 1.5 s pauses, again and again as long as a whole paragraph fits,
// then silence to ten minutes of 16 kHz mono; also as raw samples for the command line.
Speech speech() {
    Speech out{workFolder() / "paragraphs.wav", workFolder() / "paragraphs.raw", {}};
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    std::vector<double> seconds;
    const int n = static_cast<int>(std::size(paragraphs));
    for (int i = 0; i < n; ++i) {
        const fs::path part = workFolder() / ("p" + std::to_string(i) + ".wav");
        if (!fs::exists(part)) run({"espeak-ng", "-v", "en-us", "-s", "150", "-w", part.string(), paragraphs[i]});
        args.insert(args.end(), {"-i", part.string()});
        seconds.push_back(secondsOf(part) + 1.5);
    }
    std::string chain;
    double total = 0;
    int used = 0;
    for (int k = 0; total + seconds[static_cast<std::size_t>(k % n)] <= speechSeconds; ++k, ++used) {
        const int i = k % n;
        total += seconds[static_cast<std::size_t>(i)];
        out.text += std::string(paragraphs[i]) + " ";
        chain += "[a" + std::to_string(k) + "]";
    }
    // Every input is used more than once: split each into as many copies as it is spoken.
    std::string splits;
    for (int i = 0; i < n; ++i) {
        const int copies = used / n + (i < used % n ? 1 : 0);
        splits += "[" + std::to_string(i) + ":a]asplit=" + std::to_string(copies);
        for (int c = 0; c < copies; ++c) splits += "[" + std::to_string(i) + "c" + std::to_string(c) + "]";
        splits += ";";
    }
    // Each use reads the next copy of its input.
    std::string uses;
    for (int k = 0; k < used; ++k) {
        const int i = k % n;
        uses += "[" + std::to_string(i) + "c" + std::to_string(k / n) + "]aresample=16000,apad=pad_dur=1.5[a" +
                std::to_string(k) + "];";
    }
    const std::string graph = splits + uses + chain + "concat=n=" + std::to_string(used) + ":v=0:a=1,apad=whole_dur=" +
            std::to_string(static_cast<int>(speechSeconds)) + ",atrim=0:" + std::to_string(static_cast<int>(speechSeconds)) +
            "[out]";
    if (fs::exists(out.wav) && fs::exists(out.raw)) return out;
    const fs::path script = workFolder() / "paragraphs.graph";
    std::ofstream(script) << graph;
    args.insert(args.end(), {"-filter_complex_script", script.string(), "-map", "[out]", "-ac", "1", "-ar", "16000",
                             out.wav.string()});
    run(args);
    run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", out.wav.string(), "-f", "s16le", "-ac", "1", "-ar",
         "16000", out.raw.string()});
    return out;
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

// The words heard, in order, into `heard` when given.
Times harvestOnce(PocketSphinxEngine& engine, const SubtitleAudibleClips::SoundClip& clip, std::string* heard = nullptr) {
    SpeechModelLeases leases(engine);
    TranscriptHarvester h;
    h.service = std::make_shared<SpeechTranscriptionService>(engine, leases);
    h.token = std::make_shared<ExportCancellationToken>();
    const double cpu0 = threadCpu();
    const auto begin = std::chrono::steady_clock::now();
    const auto harvest = h.harvest({clip}, "en-US");
    const auto end = std::chrono::steady_clock::now();
    if (heard) {
        heard->clear();
        if (const auto it = harvest.entries.find(clip.fingerprint); it != harvest.entries.end())
            for (const auto& w : it->second.words) *heard += w.text + " ";
    }
    return {std::chrono::duration<double>(end - begin).count(), threadCpu() - cpu0};
}

void harvestTenMinutes(benchmark::State& state) {
    const Speech spoken = speech();
    const auto clip = clipOf(spoken.wav);
    const fs::path cliOut = workFolder() / "cli.txt";
    const fs::path cache = workFolder() / "cache";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    Times ours{0, 0}, cli{0, 0}, cached{0, 0};
    int reruns = 0;
    std::string ourWords, cliWords;
    for (auto _ : state) {
        fs::remove_all(cache);
        const Times reference =
            bench::runTimed({"pocketsphinx_continuous", "-infile", spoken.raw.string(), "-logfn", "/dev/null"}, false,
                            cliOut.string());
        if (reference.wall < 0) {
            state.SkipWithError("pocketsphinx_continuous failed");
            return;
        }
        PocketSphinxEngine engine;  // a fresh engine: the model is loaded inside the timing, as the command line does
        const Times first = harvestOnce(engine, clip, &ourWords);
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
    {
        // The command line prints one line of words for each utterance it heard.
        std::ifstream in(cliOut);
        cliWords.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_rtf"] = ours.wall / n / speechSeconds;
    state.counters["cli_rtf"] = cli.wall / n / speechSeconds;
    state.counters["ours/cli"] = ours.wall / cli.wall;
    state.counters["cpu ours/cli"] = ours.cpu / cli.cpu;
    state.counters["cached_ms"] = cached.wall / reruns * 1000;
    state.counters["first/cached"] = (ours.wall / n) / (cached.wall / reruns);
    state.counters["ours_wer"] = bench::wordErrorRate(spoken.text, ourWords);
    state.counters["cli_wer"] = bench::wordErrorRate(spoken.text, cliWords);
    state.counters["ref_words"] = static_cast<double>(bench::normalisedWords(spoken.text).size());
}

}  // namespace

BENCHMARK(harvestTenMinutes)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
