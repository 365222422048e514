#pragma once
// Composition times: whole ticks of 1/600 s, so that every edit lands on the same grid and
// neighbouring segments meet exactly.
#include <cmath>
#include <cstdint>

namespace platform::media {

struct MediaTime {
    static constexpr std::int64_t timescale = 600;
    std::int64_t value = 0;

    // Rounded to the nearest tick, halves away from zero; not-a-number gives 0.
    static MediaTime fromSeconds(double seconds) {
        if (!std::isfinite(seconds)) return {0};
        return {static_cast<std::int64_t>(std::llround(seconds * timescale))};
    }
    static constexpr MediaTime tick() { return {1}; }
    double seconds() const { return static_cast<double>(value) / timescale; }

    friend auto operator<=>(const MediaTime&, const MediaTime&) = default;
    friend MediaTime operator+(MediaTime l, MediaTime r) { return {l.value + r.value}; }
    friend MediaTime operator-(MediaTime l, MediaTime r) { return {l.value - r.value}; }
};

struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;

    MediaTime end() const { return start + duration; }
    bool contains(MediaTime t) const { return start <= t && t < end(); }

    friend bool operator==(const MediaTimeRange&, const MediaTimeRange&) = default;
};

}  // namespace platform::media
