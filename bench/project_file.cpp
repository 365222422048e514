// links: TavlenProjectFile
// Saving and loading a project of 5,000 clips (4,000 on the main track, 1,000 on four
// overlay lanes) and one of 20,000 (16,000 and 4,000), using 100 media files on disk.
// The references, timed in the same run on the same file: BM_BareParse reads the saved bytes
// with a plain nlohmann::json parse, BM_BareDump writes that parsed value back to text. The
// counters "x_bare_parse" (load) and "x_bare_dump" (save, encode) are the ratios to them.
#include "bench/SavedProjectBench.h"
#include "core/media/FileURL.h"
#include "model/project/VideoEditProjectIO.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <optional>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

// Builds one synthetic project on disk and measures the project reader and writer against plain
// JSON work on the same bytes. The constructor writes the media files, fills the timeline, saves
// it once, then hands the saved file to the JSON reference, so the timings that the ratios divide
// by exist before a benchmark loop starts. The benchmarks for one clip count share a single
// instance through fixture(), and BM_SaveProject writes over the very file that BM_LoadProject
// reads.
struct Fixture {
    bench::BenchFolder folder;
    fs::path file;
    TimelineState state;
    MediaRecordsByPath records;
    std::optional<bench::BareJsonReference> bare;

    explicit Fixture(int clips) {
        fs::create_directories(folder.path / "Media");
        std::vector<std::string> media;
        for (int i = 0; i < 100; ++i) {
            fs::path p = folder.path / "Media" / ("clip" + std::to_string(i) + ".mov");
            // Sizes run from 1000 to 1099 bytes, so no two media files have the same length.
            std::ofstream(p) << std::string(1000 + i, 'x');
            media.push_back(FileURL::fromPath(p));
        }
        auto makeClip = [&](int i, double start) {
            EditClip c;
            // The index wraps round the 100 files: clip 250 uses clip50.mov.
            c.sourceURL = media[static_cast<std::size_t>(i) % media.size()];
            c.timelineStart = start;
            c.sourceStart = 1.5;
            c.sourceDuration = 2.25;
            c.volume = 0.8;
            c.markers.edit().push_back(ClipMarker{});
            c.volumeCurve.keys = {Keyframe{0, -6, KeyframeEasing::linear}, Keyframe{2, 0, KeyframeEasing::easeIn}};
            return c;
        };
        // Each lane gets a twentieth and the main track the rest, including any remainder of the
        // division: 5,000 gives 250 a lane and 4,000 on the main track.
        const int perLane = clips / 20;
        for (int i = 0; i < clips - 4 * perLane; ++i) state.mainClips.push_back(makeClip(i, i * 2.25));
        for (int l = 0; l < 4; ++l) {
            EditLane lane;
            lane.colorIndex = l + 1;
            // The 3.0 s step is longer than the 2.25 s source length, unlike the main track's,
            // where the two are equal. Adding the lane number shifts the media, so lane 1 begins
            // with clip1.mov.
            for (int i = 0; i < perLane; ++i) lane.clips.push_back(makeClip(i + l, i * 3.0));
            state.overlayTracks.push_back(std::move(lane));
        }
        file = folder.path / "bench.orvik";
        // This save has to come before the JSON reference, which needs the file. Its records are
        // kept for BM_SaveProject, which passes them back in, and for BM_EncodeDocumentOnly.
        records = VideoEditProjectIO::save(state, file, {}, {});
        bare.emplace(file);
    }
};

Fixture& fixture(int clips) {
    static std::map<int, std::unique_ptr<Fixture>> made;
    // A count not seen before inserts a null pointer here, which the next line fills. Callers
    // fetch the fixture before their loop, so building it is never timed.
    auto& f = made[clips];
    if (!f) f = std::make_unique<Fixture>(clips);
    return *f;
}

// Seconds of one iteration against the reference's.
void ratio(benchmark::State& st, const char* name, double seconds, double reference) {
    // A mean of 30 ms against a reference of 10 ms is reported as 3.
    st.counters[name] = seconds / reference;
}

void BM_SaveProject(benchmark::State& st) {
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    double total = 0;
    for (auto _ : st) total += bench::secondsOf([&] { benchmark::DoNotOptimize(VideoEditProjectIO::save(f.state, f.file, f.records, {})); });
    // Read after the loop, so this is the size of the file the last save left.
    st.counters["bytes"] = static_cast<double>(fs::file_size(f.file));
    ratio(st, "x_bare_dump", total / static_cast<double>(st.iterations()), f.bare->dumpSeconds);
}
BENCHMARK(BM_SaveProject)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_EncodeDocumentOnly(benchmark::State& st) {
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    std::vector<MediaRecord> media;
    // Flattened before the loop to keep the copying out of the measured time.
    for (const auto& [path, r] : f.records) media.push_back(r);
    double total = 0;
    for (auto _ : st) total += bench::secondsOf([&] { benchmark::DoNotOptimize(VideoEditProjectIO::encodeDocument(f.state, media, {})); });
    ratio(st, "x_bare_dump", total / static_cast<double>(st.iterations()), f.bare->dumpSeconds);
}
BENCHMARK(BM_EncodeDocumentOnly)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LoadProject(benchmark::State& st) {
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    double total = 0;
    for (auto _ : st) total += bench::secondsOf([&] { benchmark::DoNotOptimize(VideoEditProjectIO::load(f.file)); });
    ratio(st, "x_bare_parse", total / static_cast<double>(st.iterations()), f.bare->parseSeconds);
}
BENCHMARK(BM_LoadProject)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_BareParse(benchmark::State& st) {
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(nlohmann::json::parse(f.bare->bytes));
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.bare->bytes.size()));
}
BENCHMARK(BM_BareParse)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_BareDump(benchmark::State& st) {
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    // The parsed value is held by the fixture, so only turning it into text is timed.
    for (auto _ : st) benchmark::DoNotOptimize(f.bare->parsed.dump());
    // Throughput counts the saved file's bytes, not the length of the text dumped here.
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.bare->bytes.size()));
}
BENCHMARK(BM_BareDump)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
