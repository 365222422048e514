// links: TavlenProjectFile
// Saving and loading a project of 5,000 clips (4,000 on the main track, 1,000 on four
// overlay lanes) that use 100 media files on disk.
#include "core/media/FileURL.h"
#include "Tavlen/editor/project/VideoEditProjectIO.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

struct Fixture {
    fs::path folder;
    fs::path file;
    TimelineState state;
    MediaRecordsByPath records;

    Fixture() {
        std::string tmpl = (fs::temp_directory_path() / "orvik-bench-XXXXXX").string();
        folder = ::mkdtemp(tmpl.data());
        fs::create_directories(folder / "Media");
        std::vector<std::string> media;
        for (int i = 0; i < 100; ++i) {
            fs::path p = folder / "Media" / ("clip" + std::to_string(i) + ".mov");
            std::ofstream(p) << std::string(1000 + i, 'x');
            media.push_back(FileURL::fromPath(p));
        }
        auto makeClip = [&](int i, double start) {
            EditClip c;
            c.sourceURL = media[static_cast<std::size_t>(i) % media.size()];
            c.timelineStart = start;
            c.sourceStart = 1.5;
            c.sourceDuration = 2.25;
            c.volume = 0.8;
            c.markers.edit().push_back(ClipMarker{});
            c.volumeCurve.keys = {Keyframe{0, -6, KeyframeEasing::linear}, Keyframe{2, 0, KeyframeEasing::easeIn}};
            return c;
        };
        for (int i = 0; i < 4000; ++i) state.mainClips.push_back(makeClip(i, i * 2.25));
        for (int l = 0; l < 4; ++l) {
            EditLane lane;
            lane.colorIndex = l + 1;
            for (int i = 0; i < 250; ++i) lane.clips.push_back(makeClip(i + l, i * 3.0));
            state.overlayTracks.push_back(std::move(lane));
        }
        file = folder / "bench.orvik";
        records = VideoEditProjectIO::save(state, file, {}, {});
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_SaveProject(benchmark::State& st) {
    Fixture& f = fixture();
    for (auto _ : st) benchmark::DoNotOptimize(VideoEditProjectIO::save(f.state, f.file, f.records, {}));
    st.counters["bytes"] = static_cast<double>(fs::file_size(f.file));
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

void BM_EncodeDocumentOnly(benchmark::State& st) {
    Fixture& f = fixture();
    std::vector<MediaRecord> media;
    for (const auto& [path, r] : f.records) media.push_back(r);
    for (auto _ : st) benchmark::DoNotOptimize(VideoEditProjectIO::encodeDocument(f.state, media, {}));
}
BENCHMARK(BM_EncodeDocumentOnly)->Unit(benchmark::kMillisecond);

void BM_LoadProject(benchmark::State& st) {
    Fixture& f = fixture();
    for (auto _ : st) benchmark::DoNotOptimize(VideoEditProjectIO::load(f.file));
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
