// links: TavlenProjectFile
// Saving and opening a project whose subtitle track of 25,000, 50,000 or 100,000 cues has a
// companion record for every cue (a line edited by hand, as a find and replace over every line
// leaves it) and a translation of as many cues, each with its link to its source. The
// references, timed in the same run on the same file: a plain nlohmann::json parse of the saved
// bytes (for the open) and a dump of that parsed value (for the save). The counters
// "x_bare_parse" and "x_bare_dump" are the ratios to them; they stay flat as the cues grow
// when saving and opening grow with the cues, not with their square.
#include "bench/SubtitleBenchDocument.h"
#include "model/project/VideoEditProjectIO.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double fastest(F&& f) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

struct Fixture {
    fs::path folder;
    fs::path file;
    TimelineState state;
    std::string bytes;      // the saved file
    nlohmann::json parsed;  // the same bytes, read by the plain parser
    double bareParseSeconds = 0;
    double bareDumpSeconds = 0;

    explicit Fixture(int cues) {
        std::string tmpl = (fs::temp_directory_path() / "orvik-bench-XXXXXX").string();
        folder = ::mkdtemp(tmpl.data());
        SubtitleDocumentModel original = bench::subtitleDocument(cues, "{\\i1}", "{\\i0}");
        SubtitleDocumentModel translation = bench::subtitleDocument(cues, "", "");
        SubtitleCompanion companion;
        companion.targetLanguage = "de";
        for (std::size_t i = 0; i < original.cues.size(); ++i) {
            CueMeta meta;
            meta.origin = CueOrigin::editedManually;
            meta.recognitionConfidence = 0.5;
            companion.cueMeta.emplace(original.cues[i].id, meta);
            TranslationLink link;
            link.sourceIDs = {original.cues[i].id};
            link.sourceText = original.cues[i].text;
            companion.translationLinks.insert_or_assign(translation.cues[i].id, std::move(link));
        }
        companion.translation = std::move(translation);
        state.subtitle = std::move(original);
        state.subtitleCompanion = std::move(companion);
        file = folder / "bench.orvik";
        VideoEditProjectIO::save(state, file, {}, {});
        std::ostringstream text;
        text << std::ifstream(file, std::ios::binary).rdbuf();
        bytes = text.str();
        bareParseSeconds = fastest([&] { benchmark::DoNotOptimize(nlohmann::json::parse(bytes)); });
        parsed = nlohmann::json::parse(bytes);
        bareDumpSeconds = fastest([&] { benchmark::DoNotOptimize(parsed.dump(2)); });
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Fixture& fixture(int cues) {
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto& f = made[cues];
    if (!f) f = std::make_unique<Fixture>(cues);
    return *f;
}

double timed(const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_SaveProjectWithCompanion(benchmark::State& st) {
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    double total = 0;
    for (auto _ : st) total += timed([&] { benchmark::DoNotOptimize(VideoEditProjectIO::save(f.state, f.file, {}, {})); });
    st.counters["bytes"] = static_cast<double>(fs::file_size(f.file));
    st.counters["x_bare_dump"] = total / static_cast<double>(st.iterations()) / f.bareDumpSeconds;
}
BENCHMARK(BM_SaveProjectWithCompanion)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenProjectWithCompanion(benchmark::State& st) {
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    double total = 0;
    for (auto _ : st) total += timed([&] { benchmark::DoNotOptimize(VideoEditProjectIO::load(f.file)); });
    st.counters["x_bare_parse"] = total / static_cast<double>(st.iterations()) / f.bareParseSeconds;
}
BENCHMARK(BM_OpenProjectWithCompanion)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BareParse(benchmark::State& st) {
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(nlohmann::json::parse(f.bytes));
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.bytes.size()));
}
BENCHMARK(BM_BareParse)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BareDump(benchmark::State& st) {
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(f.parsed.dump(2));
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.bytes.size()));
}
BENCHMARK(BM_BareDump)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
