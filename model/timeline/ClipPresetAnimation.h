#pragma once
// Entrance and exit presets of a clip; their lengths are the clip's video fades.

#include "model/timeline/JsonCoding.h"

#include <array>
#include <optional>
#include <string_view>

namespace tavlen {

enum class ClipPresetKind { none, fade, rise, pop, zoom, wipe };

inline constexpr std::array<ClipPresetKind, 6> kAllClipPresetKinds{
    ClipPresetKind::none, ClipPresetKind::fade, ClipPresetKind::rise,
    ClipPresetKind::pop,  ClipPresetKind::zoom, ClipPresetKind::wipe};

std::string_view rawValue(ClipPresetKind k);
// rise, pop, zoom and wipe move the picture.
bool isMoving(ClipPresetKind k);

struct ClipPresetAnimation {
    ClipPresetKind entrance = ClipPresetKind::none;
    ClipPresetKind exit = ClipPresetKind::none;
    double intensity = 0.6;

    bool isNone() const { return entrance == ClipPresetKind::none && exit == ClipPresetKind::none; }

    json::Json toJson() const;
    // Does not clamp; the clip reader does.
    static ClipPresetAnimation fromJson(const json::Json& j);

    friend bool operator==(const ClipPresetAnimation&, const ClipPresetAnimation&) = default;
};

}  // namespace tavlen

template <>
std::optional<tavlen::ClipPresetKind> tavlen::json::fromRaw<tavlen::ClipPresetKind>(std::string_view raw);

template <>
struct tavlen::coding::LenientCodableEnum<tavlen::ClipPresetKind> {
    static constexpr tavlen::ClipPresetKind fallbackCase = tavlen::ClipPresetKind::none;
    static std::optional<tavlen::ClipPresetKind> fromRawValue(std::string_view raw) {
        return tavlen::json::fromRaw<tavlen::ClipPresetKind>(raw);
    }
};
