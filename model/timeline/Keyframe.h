#pragma once
#include "model/timeline/KeyframeEasing.h"

namespace tavlen {

// One key of an animated property; `easing` shapes the segment that starts here.
struct Keyframe {
    double time = 0;
    double value = 0;
    KeyframeEasing easing = KeyframeEasing::linear;

    json::Json toJson() const;
    static Keyframe fromJson(const json::Json& j);

    friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

// Puts 0 in place of a time or value that is not finite.
bool repairNonFinite(Keyframe& key);

}  // namespace tavlen
