// links: TavlenAI
// Ten cloned-voice batch files (eSpeak NG speaking five lines each, 24 kHz mono 16-bit WAV as
// the service returns them) turned into fifty line files: each batch decoded once on the voice
// read queue, cut into its five slices and each slice written as a levelled mono AAC line at
// 64 kbit/s with its word times. Beside it, in the same iteration, the ffmpeg executable cuts
// the same fifty slices straight to AAC 64k ("ffmpeg -ss A -t D -i batch -c:a aac -b:a 64k").
// The counter "ours_over_ffmpeg" is the ratio (goal: at most 1.2); "lines" and "audio_s" say
// how much was written.
#include "Tavlen/ai/cloud/voice/PellamVoiceAlignment.h"
#include "bench/ChildTimes.h"
#include "bench/SideBySide.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kBatches = 10;
constexpr int kLinesPerBatch = 5;

const char* const kSentences[] = {
    "The boats come in early every morning", "Fishermen unload their catch on the pier",
    "Gulls circle above the market stalls",   "A bell rings when the tide turns",
    "The lighthouse was built long ago",      "Its lamp can be seen from far out at sea",
    "Walk along the wall to the customs house", "Inside you will find maps and old letters",
    "The bakery on the corner opens at six",  "Then follow the lane up the hill",
};

std::string decimal(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr;
    return std::string(text, end);
}

struct Batch {
    fs::path file;
    double seconds = 0;
};

// The batches, spoken once per run into a folder of the benchmark's own.
std::vector<Batch> makeBatches(const fs::path& folder) {
    std::vector<Batch> batches;
    for (int b = 0; b < kBatches; ++b) {
        std::string prompt;
        for (int l = 0; l < kLinesPerBatch; ++l)
            prompt += std::string(l ? "\n" : "") + kSentences[(b + l) % std::size(kSentences)] + ".";
        const fs::path spoken = folder / ("spoken-" + std::to_string(b) + ".wav");
        const fs::path batch = folder / ("batch-" + std::to_string(b) + ".wav");
        if (bench::runTimed({"espeak-ng", "-v", "en-us", "-w", spoken.string(), prompt}).wall < 0 ||
            bench::runTimed({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", spoken.string(), "-ac", "1", "-ar",
                             "24000", "-c:a", "pcm_s16le", batch.string()})
                    .wall < 0)
            return {};
        const tavlen::PellamVoiceAudio::PCM pcm = tavlen::decodeVoiceFile(batch);
        batches.push_back({batch, static_cast<double>(pcm.samples.size()) / pcm.sampleRate});
    }
    return batches;
}

void BM_VoiceLinesBesideFFmpeg(benchmark::State& state) {
    char name[] = "/tmp/orvik-voice-lines-XXXXXX";
    if (!::mkdtemp(name)) return state.SkipWithError("mkdtemp failed");
    const fs::path folder = name;
    const std::vector<Batch> batches = makeBatches(folder);
    if (batches.size() != kBatches) {
        fs::remove_all(folder);
        return state.SkipWithError("espeak-ng or ffmpeg could not make the batches");
    }
    const fs::path ours = folder / "ours", theirs = folder / "ffmpeg";
    fs::create_directories(ours);
    fs::create_directories(theirs);

    bench::SideBySide sides("ffmpeg");
    double audio = 0;
    for (auto _ : state) {
        audio = 0;
        sides.round(
            [&] {
                for (int b = 0; b < kBatches; ++b) {
                    const tavlen::PellamVoiceAudio::PCM pcm = tavlen::decodeVoiceFile(batches[b].file);
                    const std::size_t slice = pcm.samples.size() / kLinesPerBatch;
                    for (int l = 0; l < kLinesPerBatch; ++l) {
                        const auto from = pcm.samples.begin() + static_cast<std::ptrdiff_t>(slice * l);
                        const auto to = l + 1 == kLinesPerBatch ? pcm.samples.end()
                                                                : from + static_cast<std::ptrdiff_t>(slice);
                        const std::vector<float> line(from, to);
                        const std::vector<tavlen::TimedWord> words{{"line", 0.1, 0.5, std::nullopt}};
                        const auto out = tavlen::writeVoiceLine(
                            line, pcm.sampleRate, words,
                            ours / ("line-" + std::to_string(b) + "-" + std::to_string(l) + ".m4a"));
                        audio += out.duration;
                    }
                }
            },
            [&] {
                for (int b = 0; b < kBatches; ++b) {
                    const double slice = batches[b].seconds / kLinesPerBatch;
                    for (int l = 0; l < kLinesPerBatch; ++l) {
                        const fs::path out = theirs / ("line-" + std::to_string(b) + "-" + std::to_string(l) + ".m4a");
                        if (bench::runTimed({"ffmpeg", "-v", "error", "-nostdin", "-y", "-ss", decimal(slice * l), "-t",
                                             decimal(slice), "-i", batches[b].file.string(), "-ac", "1", "-c:a", "aac",
                                             "-b:a", "64k", out.string()})
                                .wall < 0)
                            state.SkipWithError("ffmpeg failed");
                    }
                }
            });
    }
    state.counters["lines"] = kBatches * kLinesPerBatch;
    state.counters["audio_s"] = audio;
    sides.report(state);
    fs::remove_all(folder);
}
BENCHMARK(BM_VoiceLinesBesideFFmpeg)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
