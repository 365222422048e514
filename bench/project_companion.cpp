// links: TavlenProjectFile
// Saving and opening a project whose subtitle track of 25,000, 50,000 or 100,000 cues has a
// companion record for every cue (a line edited by hand, as a find and replace over every line
// leaves it) and a translation of as many cues, each with its link to its source. The
// references, timed in the same run on the same file: a plain nlohmann::json parse of the saved
// bytes (for the open) and a dump of that parsed value (for the save). The counters
// "x_bare_parse" and "x_bare_dump" are the ratios to them; they stay flat as the cues grow
// when saving and opening grow with the cues, not with their square.
#include "bench/SavedProjectBench.h"
#include "bench/SubtitleBenchDocument.h"
#include "model/project/VideoEditProjectIO.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>

using namespace tavlen;

namespace {

struct Fixture {
    bench::BenchFolder folder;
    std::filesystem::path file;
    TimelineState state;
    std::optional<bench::BareJsonReference> bare;

    explicit Fixture(int cues) {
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
        file = folder.path / "bench.orvik";
        VideoEditProjectIO::save(state, file, {}, {});
        bare.emplace(file, 2);
    }
};

Fixture& fixture(int cues) {
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto& f = made[cues];
    if (!f) f = std::make_unique<Fixture>(cues);
    return *f;
}

void BM_SaveProjectWithCompanion(benchmark::State& st) {
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    double total = 0;
    for (auto _ : st)
        total += bench::secondsOf([&] { benchmark::DoNotOptimize(VideoEditProjectIO::save(f.state, f.file, {}, {})); });
    st.counters["bytes"] = static_cast<double>(f.bare->bytes.size());
    st.counters["x_bare_dump"] = total / static_cast<double>(st.iterations()) / f.bare->dumpSeconds;
}
BENCHMARK(BM_SaveProjectWithCompanion)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenProjectWithCompanion(benchmark::State& st) {
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    double total = 0;
    for (auto _ : st) total += bench::secondsOf([&] { benchmark::DoNotOptimize(VideoEditProjectIO::load(f.file)); });
    st.counters["x_bare_parse"] = total / static_cast<double>(st.iterations()) / f.bare->parseSeconds;
}
BENCHMARK(BM_OpenProjectWithCompanion)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BareParse(benchmark::State& st) {
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(nlohmann::json::parse(f.bare->bytes));
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.bare->bytes.size()));
}
BENCHMARK(BM_BareParse)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BareDump(benchmark::State& st) {
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(f.bare->parsed.dump(2));
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.bare->bytes.size()));
}
BENCHMARK(BM_BareDump)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
