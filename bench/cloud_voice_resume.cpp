// links: TavlenAI
// A resume that only processes audio already downloaded: a checkpoint of ten preset-voice
// batches of five lines each (eSpeak NG speaking each line, 0.3 s of silence after it, 24 kHz
// mono 16-bit WAV as the service returns them), every batch with its raw file and the service's
// word times in its job result, no analysis stored and subtitles wanted. Each iteration hands
// every batch to PellamVoiceRender::process on a fresh copy of that checkpoint: decoding, the
// service words aligned, the split, fifty levelled AAC line files at 64 kbit/s with their
// words, and every checkpoint save. Beside it, in the same iteration, the ffmpeg executable
// cuts the same fifty slices straight to AAC 64k ("ffmpeg -ss A -t D -i batch -c:a aac -b:a
// 64k"). The counter "ours_over_ffmpeg" is the ratio (goal: at most 1.3); "lines", "audio_s"
// and "transcriptions" (always 0: no batch needs the device) say what was done.
#include "Tavlen/ai/cloud/voice/PellamVoiceAlignment.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRecovery.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRender.h"
#include "Tavlen/cloud/jobs/PellamJobResult.h"
#include "bench/ChildTimes.h"
#include "bench/SideBySide.h"
#include "core/media/FileURL.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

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

double seconds(const fs::path& file) {
    const tavlen::PellamVoiceAudio::PCM pcm = tavlen::decodeVoiceFile(file);
    return static_cast<double>(pcm.samples.size()) / pcm.sampleRate;
}

// The line's words spread evenly over [from, to], as the service's word list.
void spread(const std::string& line, double from, double to, JSONValue::Array& words) {
    std::istringstream in(line);
    std::vector<std::string> texts;
    for (std::string w; in >> w;) texts.push_back(w);
    const double each = (to - from) / static_cast<double>(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        words.push_back(JSONValue::Object{{"word", texts[i]},
                                          {"start", from + each * static_cast<double>(i)},
                                          {"end", from + each * static_cast<double>(i + 1)}});
}

struct Resume {
    tavlen::PellamVoiceCheckpoint checkpoint;
    tavlen::AIVoiceoverInput input;
    std::vector<fs::path> files;
    std::vector<tavlen::PellamJobResult> results;
};

// The batches spoken once per run into a folder of the benchmark's own, and the checkpoint of
// a run that downloaded all of them and stopped before processing any.
bool makeResume(const fs::path& folder, Resume& resume) {
    tavlen::PellamVoiceCheckpoint& checkpoint = resume.checkpoint;
    checkpoint.id = platform::Uuid::random();
    checkpoint.input.language = "en-US";
    checkpoint.input.voice = "aria";
    checkpoint.input.subtitles = true;
    checkpoint.input.folder = tavlen::FileURL::fromPath(folder / "lines");
    checkpoint.projectToken = "bench-1";
    checkpoint.plan.model.id = "pellam-voice-1";
    checkpoint.plan.model.kind = "voice";
    checkpoint.plan.language = "en";
    resume.input.language = "en-US";
    resume.input.subtitles = true;
    resume.input.folder = folder / "lines";
    for (int b = 0; b < kBatches; ++b) {
        tavlen::PellamVoicePlan::Batch planned;
        JSONValue::Array words;
        std::vector<std::string> pieces{"sox"};
        double at = 0;
        for (int l = 0; l < kLinesPerBatch; ++l) {
            const std::string text = std::string(kSentences[(b + l) % std::size(kSentences)]) + ".";
            const std::int64_t line = b * kLinesPerBatch + l;
            const fs::path spoken = folder / ("spoken-" + std::to_string(line) + ".wav");
            const fs::path piece = folder / ("piece-" + std::to_string(line) + ".wav");
            if (bench::runTimed({"espeak-ng", "-v", "en-us", "-w", spoken.string(), text}).wall < 0 ||
                bench::runTimed({"sox", spoken.string(), "-r", "24000", "-c", "1", "-b", "16", piece.string(),
                                 "silence", "1", "0.02", "0.1%", "reverse", "silence", "1", "0.02", "0.1%", "reverse",
                                 "pad", "0", "0.3"})
                        .wall < 0)
                return false;
            const double length = seconds(piece);
            spread(text, at + 0.02, at + length - 0.32, words);
            at += length;
            pieces.push_back(piece.string());
            planned.speech.parts.push_back({line, text});
            checkpoint.input.lines.push_back({text, std::nullopt});
            resume.input.lines.push_back({text, std::nullopt});
        }
        const fs::path batch = folder / ("batch-" + std::to_string(b) + ".wav");
        pieces.push_back(batch.string());
        if (bench::runTimed(pieces).wall < 0) return false;
        planned.request.kind = "voice";
        planned.request.model = "pellam-voice-1";
        planned.request.prompt = planned.speech.spokenText();
        planned.request.idempotencyKey = "bench-key-" + std::to_string(b);
        checkpoint.plan.batches.push_back(planned);

        tavlen::PellamJobResult result;
        result.url = "https://cdn.example/batch-" + std::to_string(b) + ".wav";
        result.words = JSONValue(words);
        tavlen::PellamVoiceCheckpoint::Batch state;
        state.submitted = true;
        state.serverID = "job-" + std::to_string(b);
        state.remote = JSONValue(JSONValue::Object{{"url", result.url}, {"words", *result.words}});
        state.rawFile = tavlen::FileURL::fromPath(batch);
        state.charged = 1;
        checkpoint.batches.push_back(state);
        resume.files.push_back(batch);
        resume.results.push_back(std::move(result));
    }
    return true;
}

void BM_VoiceResumeBesideFFmpeg(benchmark::State& state) {
    char name[] = "/tmp/orvik-voice-resume-XXXXXX";
    if (!::mkdtemp(name)) return state.SkipWithError("mkdtemp failed");
    const fs::path folder = name;
    Resume resume;
    if (!makeResume(folder, resume)) {
        fs::remove_all(folder);
        return state.SkipWithError("espeak-ng or sox could not make the batches");
    }
    const fs::path recoveryFile = folder / "Voiceover-bench.recovery" / tavlen::PellamVoiceCheckpoint::fileName;
    const fs::path theirs = folder / "ffmpeg";
    fs::create_directories(theirs);
    int transcriptions = 0;
    double audio = 0;

    // One pass of the resume on a fresh copy of the stopped run's checkpoint, its line files
    // gone as after a run that stopped before writing any.
    const auto resumeOnce = [&]() -> tavlen::PellamVoiceCheckpoint {
        fs::remove_all(resume.input.folder);
        tavlen::PellamVoiceRecovery recovery(recoveryFile, resume.checkpoint);
        tavlen::PellamVoiceRender render(
            resume.input, recovery, std::nullopt,
            [&](const fs::path&, const std::string&, std::stop_token) {
                ++transcriptions;
                return std::vector<tavlen::TimedWord>{};
            },
            [](const std::string& language) { return language; });
        for (int b = 0; b < kBatches; ++b)
            render.process(static_cast<std::size_t>(b), resume.files[b], resume.results[b]);
        return recovery.value;
    };

    // The slices the split finds are the ones ffmpeg cuts too.
    std::vector<std::vector<tavlen::PellamVoiceSplit::Slice>> slices;
    try {
        const tavlen::PellamVoiceCheckpoint done = resumeOnce();
        for (const auto& batch : done.batches) slices.push_back(batch.analysis->slices);
        if (done.outputs.size() != static_cast<std::size_t>(kBatches * kLinesPerBatch))
            throw std::runtime_error("not every line was written");
    } catch (const std::exception& error) {
        fs::remove_all(folder);
        return state.SkipWithError(error.what());
    }

    bench::SideBySide sides("ffmpeg");
    for (auto _ : state) {
        sides.round(
            [&] {
                const tavlen::PellamVoiceCheckpoint done = resumeOnce();
                audio = 0;
                for (const auto& [line, output] : done.outputs) audio += output.duration;
            },
            [&] {
                for (int b = 0; b < kBatches; ++b)
                    for (const tavlen::PellamVoiceSplit::Slice& slice : slices[b]) {
                        const fs::path out = theirs / ("line-" + std::to_string(slice.part.line) + ".m4a");
                        if (bench::runTimed({"ffmpeg", "-v", "error", "-nostdin", "-y", "-ss", decimal(slice.start),
                                             "-t", decimal(slice.end - slice.start), "-i", resume.files[b].string(),
                                             "-ac", "1", "-c:a", "aac", "-b:a", "64k", out.string()})
                                .wall < 0)
                            state.SkipWithError("ffmpeg failed");
                    }
            });
    }
    state.counters["lines"] = kBatches * kLinesPerBatch;
    state.counters["audio_s"] = audio;
    state.counters["transcriptions"] = transcriptions;
    sides.report(state);
    fs::remove_all(folder);
}
BENCHMARK(BM_VoiceResumeBesideFFmpeg)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
