/*
 * Maps targets to and from their raw numbers and catalogue keys, and computes the output frame for
 * a source. Both reverse lookups walk allUpscaleTargets and compare with the forward mapping, so a
 * new target must be added to that array as well as to the switches.
 */
#include "Tavlen/cloud/upscale/UpscaleTarget.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

std::optional<UpscaleTarget> upscaleTargetFromRaw(int raw) {
    for (UpscaleTarget target : allUpscaleTargets)
        if (rawValue(target) == raw) return target;
    return std::nullopt;
}

std::string catalogKey(UpscaleTarget target) {
    switch (target) {
        case UpscaleTarget::p1080: return "1080p";
        case UpscaleTarget::p1440: return "2K";
        case UpscaleTarget::p2160: return "4K";
    }
    return "1080p";
}

std::optional<UpscaleTarget> upscaleTargetFromCatalogKey(std::string_view key) {
    for (UpscaleTarget target : allUpscaleTargets)
        if (catalogKey(target) == key) return target;
    return std::nullopt;
}

std::string label(UpscaleTarget target) {
    switch (target) {
        case UpscaleTarget::p1080: return "1080p";
        case UpscaleTarget::p1440: return "1440p";
        case UpscaleTarget::p2160: return "4K";
    }
    return "1080p";
}

MediaSize outputSize(UpscaleTarget target, MediaSize source) {
    // The lower bound of 1 prevents a division by zero: a 0x0 source gives 2x2. For 853x480 at
    // p1080 the scale is 2.25, so the width 1919.25 becomes 2 * round(959.625) = 1920.
    const double scale = rawValue(target) / std::max(1.0, std::min(source.width, source.height));
    // std::round takes halves away from zero.
    const auto side = [&](double length) { return std::max(2.0, 2 * std::round(length * scale / 2)); };
    return {side(source.width), side(source.height)};
}

}  // namespace tavlen
