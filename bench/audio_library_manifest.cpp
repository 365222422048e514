// links: TavlenTools
// Reading a 10,000-item library manifest and searching it, beside a bare nlohmann::json parse of
// the same bytes in the same run. The counter "ours_over_bare_parse" is the ratio (goal: 1.5 or
// less); "search_s" is the search alone.
#include "Tavlen/tools/audiolibrary/AudioLibraryManifest.h"

#include "SideBySide.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace {

using namespace tavlen;

// A manifest as the download host publishes it: every item with artist, album, cover,
// loudness, two or three tags and a licence; one in fifty broken so the skipping is paid for.
std::string manifestBytes(int count) {
    // Each row holds the Chinese name, the English name and the group, in the order the tag loop
    // below reads them.
    static const char* const moods[][3] = {{"欢快", "Happy", "mood"}, {"悲伤", "Sad", "mood"}, {"紧张", "Tense", "mood"},
                                           {"平静", "Calm", "mood"}};
    static const char* const instruments[][3] = {{"钢琴", "Piano", "instrument"}, {"吉他", "Guitar", "instrument"},
                                                 {"弦乐", "Strings", "instrument"}, {"鼓", "Drums", "instrument"}};
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        nlohmann::json tags = nlohmann::json::array();
        // The mood changes with every item and the instrument with every fourth, so the sixteen
        // pairs repeat every 16 items: item 5 gets Sad (5 % 4 = 1) and Guitar (5 / 4 = 1). A
        // braced list whose elements are all pairs starting with a string becomes a JSON object,
        // so each push adds one tag object.
        for (const auto* t : {moods[i % 4], instruments[(i / 4) % 4]}) tags.push_back({{"zh", t[0]}, {"en", t[1]}, {"group", t[2]}});
        if (i % 3 == 0) tags.push_back({{"zh", "电影"}, {"en", "Cinematic"}, {"group", "genre"}});
        nlohmann::json item{{"id", "music-" + n},
                            {"title", "Track Number " + n + (i % 7 == 0 ? " Sunrise" : " Evening")},
                            {"title_zh", "曲目" + n},
                            {"artist", "Artist " + std::to_string(i % 97)},
                            {"album", "Album " + std::to_string(i % 31)},
                            {"duration", 60.0 + (i % 240) + 0.25},
                            {"size", 1'000'000 + i},
                            {"url", "https://cdn.example.com/Audio/Music/music-" + n + ".m4a"},
                            {"cover", "https://cdn.example.com/Audio/Music/covers/" + n + ".jpg"},
                            {"loudness", -14.0 - (i % 5)},
                            {"peak_limited", i % 2 == 0},
                            {"has_vocals", i % 5 == 0},
                            {"intensity", 1 + i % 5},
                            {"tags", tags},
                            {"hit", 12.5},
                            {"license",
                             {{"code", i % 4 == 0 ? "CC-BY-4.0" : "CC0-1.0"},
                              {"by", "Artist " + std::to_string(i % 97)},
                              {"src", "https://example.org/works/" + n}}}};
        // Removing the key from a finished item leaves the other fields as they were; 200 of
        // 10,000 items lose their licence this way.
        if (i % 50 == 0) item.erase("license");
        items.push_back(std::move(item));
    }
    return nlohmann::json{{"manifest_version", 1}, {"kind", "music"}, {"generated_at", "2025-03-01T12:00:00Z"}, {"items", items}}
        .dump();
}

void BM_ReadAndSearchManifest(benchmark::State& state) {
    // Built once before the loop, so generating the text is not timed and both sides parse
    // identical bytes.
    const std::string bytes = manifestBytes(10'000);
    bench::SideBySide side("bare_parse");
    double searchSeconds = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        side.round(
            [&] {
                const AudioLibraryManifest manifest = AudioLibraryManifest::parse(bytes);
                // The clock starts after the parse, so search_s leaves reading out, though the
                // search still runs inside the first side's work.
                const auto t0 = std::chrono::steady_clock::now();
                // Piano falls on items with i % 16 below 4 and Sunrise on multiples of 7, so both
                // meet in 4 of every 112 items: 357 of the 10,000, counted before any item without
                // a licence is dropped.
                const auto hits = AudioLibraryItem::search(manifest.items, "piano SUNRISE");
                searchSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                found = hits.size();
                benchmark::DoNotOptimize(hits.data());
            },
            [&] {
                const nlohmann::json parsed = nlohmann::json::parse(bytes);
                benchmark::DoNotOptimize(&parsed);
            });
    }
    side.report(state);
    // A mean per iteration, which holds as long as round runs the first side once each time.
    state.counters["search_s"] = searchSeconds / static_cast<double>(state.iterations());
    // The count from the last round; the input never changes, so it serves as a check that the
    // search still matches something.
    state.counters["found"] = static_cast<double>(found);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadAndSearchManifest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
