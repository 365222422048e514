#pragma once
// Keyframes of a clip's centre, size, rotation and opacity, in source time.

#include "model/timeline/KeyframeTrack.h"

#include <array>
#include <vector>

namespace tavlen {

struct ClipAnimation {
    KeyframeTrack centerX;
    KeyframeTrack centerY;
    KeyframeTrack width;
    KeyframeTrack height;
    KeyframeTrack rotation;
    KeyframeTrack opacity;

    // The six tracks in field order.
    std::array<const KeyframeTrack*, 6> tracks() const {
        return {&centerX, &centerY, &width, &height, &rotation, &opacity};
    }
    std::array<KeyframeTrack*, 6> tracks() {
        return {&centerX, &centerY, &width, &height, &rotation, &opacity};
    }
    bool hasKeys() const;
    std::vector<double> distinctKeyTimes(double tolerance) const;

    json::Json toJson() const;
    static ClipAnimation fromJson(const json::Json& j);

    friend bool operator==(const ClipAnimation&, const ClipAnimation&) = default;
};

}  // namespace tavlen
