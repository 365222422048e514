#pragma once
// The transition from a clip into the next clip of its track.

#include "model/timeline/JsonCoding.h"
#include "model/timeline/TimelineRect.h"

#include <array>
#include <optional>
#include <string_view>

namespace tavlen {

enum class ClipTransition {
    none, crossFade, blackFade, whiteFade, pushLeft, pushRight, pushUp, pushDown,
    wipeLeft, wipeRight, wipeUp, wipeDown
};

inline constexpr std::array<ClipTransition, 12> kAllClipTransitions{
    ClipTransition::none,      ClipTransition::crossFade, ClipTransition::blackFade, ClipTransition::whiteFade,
    ClipTransition::pushLeft,  ClipTransition::pushRight, ClipTransition::pushUp,    ClipTransition::pushDown,
    ClipTransition::wipeLeft,  ClipTransition::wipeRight, ClipTransition::wipeUp,    ClipTransition::wipeDown};

std::string_view rawValue(ClipTransition t);
std::string_view displayName(ClipTransition t);
// ffmpeg's xfade transition name; none for ClipTransition::none (no xfade at all).
std::optional<std::string_view> xfadeName(ClipTransition t);
// The visible part of the outgoing picture at progress p (clamped to 0...1).
TimelineRect maskRect(ClipTransition t, double progress, double width, double height);

}  // namespace tavlen

template <>
std::optional<tavlen::ClipTransition> tavlen::json::fromRaw<tavlen::ClipTransition>(std::string_view raw);

template <>
struct tavlen::coding::LenientCodableEnum<tavlen::ClipTransition> {
    static constexpr tavlen::ClipTransition fallbackCase = tavlen::ClipTransition::none;
    static std::optional<tavlen::ClipTransition> fromRawValue(std::string_view raw) {
        return tavlen::json::fromRaw<tavlen::ClipTransition>(raw);
    }
};
