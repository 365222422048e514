#pragma once
// The keys of one property (or a clip's volume curve), kept sorted by time
// with a stable order for equal times.

#include "model/timeline/Keyframe.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace tavlen {

struct KeyframeTrack {
    std::vector<Keyframe> keys;

    KeyframeTrack() = default;
    explicit KeyframeTrack(std::vector<Keyframe> k);  // sorts (stable)

    bool empty() const { return keys.empty(); }

    // Interpolated value; none for an empty track.
    std::optional<double> value(double at) const;
    KeyframeTrack trimmed(double start, double end, double tolerance) const;
    KeyframeTrack remapped(double a, double b, double c, double d) const;
    void setEasing(KeyframeEasing easing, double at);
    // The segment at a time in a track of two or more keys: the last key at or before it,
    // at most the second last; 0 before every key.
    std::size_t segmentIndex(double at) const;
    std::optional<double> lowestValue() const;
    // Moves every key by delta seconds (used when a clip's source shifts).
    void shift(double delta);

    void sortKeys();

    json::Json toJson() const;
    static KeyframeTrack fromJson(const json::Json& j);
    // Reads with each key's value put within `bound` (what the track's value can be); a value
    // it changes is noted as a read adjustment under its saved place.
    static KeyframeTrack fromJson(const json::Json& j, double (*bound)(double));

    friend bool operator==(const KeyframeTrack&, const KeyframeTrack&) = default;
};

// Puts 0 in place of a key's time or value that is not finite.
bool repairNonFinite(KeyframeTrack& track);

}  // namespace tavlen
