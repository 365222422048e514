// Feeds arbitrary bytes to the transcript cache entry's reader. An entry that reads writes back
// to a JSON object that reads to the same entry, and merging and the range arithmetic keep
// their promises on whatever it holds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/subtitles/SubtitleDecodingError.h"
#include "core/tracks/TranscriptCacheEntry.h"
#include "fuzz/FuzzCheck.h"

using namespace tavlen;

namespace {

bool normalised(const TranscriptLedger::Ranges& ranges) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].isEmpty()) return false;
        if (i > 0 && !(ranges[i].start > ranges[i - 1].end + TranscriptLedger::kTolerance)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto json = nlohmann::ordered_json::parse(bytes, nullptr, false);
    if (json.is_discarded()) return 0;
    TranscriptCacheEntry entry;
    try {
        entry = TranscriptCacheEntry::fromJson(json);
    } catch (const SubtitleDecodingError&) {
        return 0;
    }
    const auto written = entry.toJson();
    FUZZ_CHECK(TranscriptCacheEntry::fromJson(nlohmann::ordered_json::parse(written.dump())) == entry);

    TranscriptCacheEntry merged = entry;
    const SourceRange analyzed = entry.covered.empty() ? SourceRange{0, 1} : entry.covered.front();
    merged.merge(entry.words, analyzed);
    FUZZ_CHECK(normalised(merged.covered));
    for (std::size_t i = 1; i < merged.words.size(); ++i)
        FUZZ_CHECK(!(merged.words[i].start < merged.words[i - 1].start));

    const auto gaps = TranscriptLedger::gaps({{0, 1000}}, entry.covered);
    for (const auto& g : gaps) FUZZ_CHECK(!g.isEmpty());
    // Cutting is bounded by the caller's maximum; keep the fuzzed ranges to what a file can hold.
    bool small = true;
    for (const auto& g : gaps) small = small && g.duration() < 1e6;
    if (small) {
        for (const auto& w : TranscriptLedger::windows(gaps, 120)) FUZZ_CHECK(w.duration() <= 120 + 1e-9);
    }
    return 0;
}
