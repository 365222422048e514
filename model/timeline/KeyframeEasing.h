#pragma once
// The curve of a keyframe segment, stored as its raw string.

#include "model/timeline/JsonCoding.h"

#include <array>
#include <optional>
#include <string_view>

namespace tavlen {

enum class KeyframeEasing { linear, easeIn, easeOut, easeInOut, snap, overshoot, spring };

inline constexpr std::array<KeyframeEasing, 7> kAllKeyframeEasings{
    KeyframeEasing::linear, KeyframeEasing::easeIn,    KeyframeEasing::easeOut, KeyframeEasing::easeInOut,
    KeyframeEasing::snap,   KeyframeEasing::overshoot, KeyframeEasing::spring};

std::string_view rawValue(KeyframeEasing e);

// The eased fraction of a segment. linear returns t unchanged; every other
// curve gives exactly 0 for t <= 0 or a non-finite t and exactly 1 for t >= 1.
double apply(KeyframeEasing e, double t);

}  // namespace tavlen

template <>
std::optional<tavlen::KeyframeEasing> tavlen::json::fromRaw<tavlen::KeyframeEasing>(std::string_view raw);

template <>
struct tavlen::coding::LenientCodableEnum<tavlen::KeyframeEasing> {
    static constexpr tavlen::KeyframeEasing fallbackCase = tavlen::KeyframeEasing::linear;
    static std::optional<tavlen::KeyframeEasing> fromRawValue(std::string_view raw) {
        return tavlen::json::fromRaw<tavlen::KeyframeEasing>(raw);
    }
};
