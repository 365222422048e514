// links: TavlenCore
// Reading and writing 10,000-cue SRT and ASS files. The generated files are left in
// $TMPDIR/orvik-bench-subtitles/ so that other tools can be timed on the same input.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "SubtitleBenchDocument.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "core/subtitles/TextDecoding.h"
#include "platform/system/AtomicFile.h"

using namespace tavlen;

namespace {

constexpr int kCues = 10000;

// The document is built on the first call and shared from then on, so reading and writing are
// measured on the same cues. That first call pays for generating them, so callers make it before
// their timed loop.
const SubtitleDocumentModel& bigDocument() {
    static const SubtitleDocumentModel doc = bench::subtitleDocument(kCues, "{\\i1}", "{\\i0}");
    return doc;
}

// The first call for either format fills both statics, so both files are on disk even if one
// format is benchmarked. Later calls return the stored text.
const std::string& fileText(SubtitleFormat f) {
    static const std::string srt = [] {
        std::string text = SubtitleSerializer::serialize(bigDocument(), SubtitleFormat::srt);
        auto folder = std::filesystem::temp_directory_path() / "orvik-bench-subtitles";
        // Creating a folder that already exists is not an error, so both initialisers and repeated
        // runs can do this.
        std::filesystem::create_directories(folder);
        platform::AtomicFile::write(folder / "big.srt", text);
        return text;
    }();
    static const std::string ass = [] {
        std::string text = SubtitleSerializer::serialize(bigDocument(), SubtitleFormat::ass);
        auto folder = std::filesystem::temp_directory_path() / "orvik-bench-subtitles";
        std::filesystem::create_directories(folder);
        platform::AtomicFile::write(folder / "big.ass", text);
        return text;
    }();
    return f == SubtitleFormat::srt ? srt : ass;
}

void readFile(benchmark::State& state, SubtitleFormat f) {
    // Fetched before the loop to keep serialising and the disk write out of the measured time.
    const std::string& bytes = fileText(f);
    for (auto _ : state) {
        auto text = TextDecoding::decode(bytes);
        auto doc = SubtitleParser::parse(*text, f, "big");
        // A parse that lost or split cues would do a different amount of work, so its time would
        // not be comparable.
        if (doc.cues.size() != kCues) state.SkipWithError("cue count");
        benchmark::DoNotOptimize(doc);
    }
    // Total input over all iterations, from which the library derives bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void writeFile(benchmark::State& state, SubtitleFormat f) {
    const auto& doc = bigDocument();
    for (auto _ : state) {
        auto text = SubtitleSerializer::serialize(doc, f);
        benchmark::DoNotOptimize(text);
    }
}

void convertSrtToAss(benchmark::State& state) {
    const std::string& bytes = fileText(SubtitleFormat::srt);
    for (auto _ : state) {
        // The decoded temporary lives until the end of this full expression, so it outlasts the
        // parse call that reads it.
        auto doc = SubtitleParser::parse(*TextDecoding::decode(bytes), SubtitleFormat::srt, "big");
        auto text = SubtitleSerializer::serialize(doc, SubtitleFormat::ass);
        benchmark::DoNotOptimize(text);
    }
}

}  // namespace

BENCHMARK_CAPTURE(readFile, srt, SubtitleFormat::srt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readFile, ass, SubtitleFormat::ass)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeFile, srt, SubtitleFormat::srt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeFile, ass, SubtitleFormat::ass)->Unit(benchmark::kMillisecond);
BENCHMARK(convertSrtToAss)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
