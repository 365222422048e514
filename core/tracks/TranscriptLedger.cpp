/*
 * Does the arithmetic on ranges of source seconds that decides what is still to be transcribed.
 * normalize is the base: gaps, padded and windows pass their ranges through it, so they work with
 * sorted, non-empty, joined ranges. The JSON and hash functions serve SourceRange itself.
 */
#include "core/tracks/TranscriptLedger.h"

#include <algorithm>
#include <cmath>

#include "core/subtitles/SubtitleHashing.h"
#include "core/subtitles/SubtitleJsonRead.h"

namespace tavlen {

nlohmann::ordered_json SourceRange::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["start"] = std::isfinite(start) ? start : 0.0;
    j["end"] = std::isfinite(end) ? end : 0.0;
    return j;
}

SourceRange SourceRange::fromJson(const nlohmann::ordered_json& json, const std::string& keyPath) {
    using namespace subtitle_json;
    SourceRange r;
    r.start = readNumber(json, "start", keyPath);
    r.end = readNumber(json, "end", keyPath);
    return r;
}

namespace TranscriptLedger {

Ranges normalize(const Ranges& ranges, double epsilon) {
    Ranges sorted;
    sorted.reserve(ranges.size());
    // isEmpty also holds for reversed ranges and for a NaN end, so neither reaches the sort, where
    // a NaN start would break the ordering.
    for (const auto& r : ranges)
        if (!r.isEmpty()) sorted.push_back(r);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SourceRange& a, const SourceRange& b) { return a.start < b.start; });
    Ranges out;
    for (const auto& r : sorted) {
        if (!out.empty() && r.start <= out.back().end + epsilon)
            out.back().end = std::max(out.back().end, r.end);
        else
            out.push_back(r);
    }
    return out;
}

// For each wanted range a cursor moves over the covered ones, and what it jumps across is a gap.
// Wanted 0–10 with 2–4 and 6–12 covered gives 0–2 and 4–6; the cursor then stands at 12, so no
// tail is added.
Ranges gaps(const Ranges& desired, const Ranges& covered) {
    const Ranges wanted = normalize(desired, kTolerance);
    const Ranges done = normalize(covered, kTolerance);
    Ranges out;
    for (const auto& w : wanted) {
        double cursor = w.start;
        for (const auto& c : done) {
            if (!(c.start < w.end && w.start < c.end)) continue;
            if (cursor < c.start) out.push_back({cursor, c.start});
            if (cursor <= c.end) cursor = c.end;
        }
        if (cursor < w.end) out.push_back({cursor, w.end});
    }
    std::erase_if(out, [](const SourceRange& r) { return r.isEmpty(); });
    return out;
}

// A range outside the limits comes out reversed and normalize drops it: 12–13 padded by 0.5 within
// 0–10 becomes 11.5–10. Ranges that padding makes overlap are joined.
Ranges padded(const Ranges& ranges, double padding, SourceRange within) {
    Ranges out;
    out.reserve(ranges.size());
    for (const auto& r : ranges)
        out.push_back({std::max(within.start, r.start - padding), std::min(within.end, r.end + padding)});
    return normalize(out, kTolerance);
}

Ranges windows(const Ranges& ranges, double maxDuration) {
    Ranges joined = normalize(ranges, kTolerance);
    // Written as a negation so that a NaN maximum also leaves the ranges whole.
    if (!(maxDuration > 0)) return joined;
    Ranges out;
    for (const auto& r : joined) {
        if (!std::isfinite(r.start) || !std::isfinite(r.end)) {
            out.push_back(r);  // an endless range cannot be cut
            continue;
        }
        // With a maximum of 10, the range 0–25 gives 0–10, 10–20 and 20–25; the last window takes
        // what is left.
        double a = r.start;
        while (true) {
            const double b = std::min(r.end, a + maxDuration);
            out.push_back({a, b});
            // A step too small to move the start (a huge start, a tiny maximum) ends the range.
            if (b >= r.end || b <= a) break;
            a = b;
        }
    }
    return out;
}

}  // namespace TranscriptLedger
}  // namespace tavlen

std::size_t std::hash<tavlen::SourceRange>::operator()(const tavlen::SourceRange& r) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, r.start);
    tavlen::hashCombine(seed, r.end);
    return seed;
}
