#pragma once
// A clip's acoustic scene. The timeline only copies it and can make it neutral.

#include "Tavlen/editor/timeline/JsonCoding.h"

#include <array>
#include <optional>
#include <string_view>

namespace tavlen {

enum class SoundSceneKind { telephone, megaphone, radio, room, bathroom, hall, outdoor, forest, valley };

std::string_view rawValue(SoundSceneKind k);

struct SoundScene {
    SoundSceneKind kind = SoundSceneKind::room;
    double amount = 1;
    double first = 0.4;
    double second = 0.4;

    // The fixed value a neutral audio mix gives every clip that has a scene.
    static SoundScene neutral() { return {}; }

    json::Json toJson() const;
    static SoundScene fromJson(const json::Json& j);

    friend bool operator==(const SoundScene&, const SoundScene&) = default;
};

// Puts each field's default in place of a number that is not finite.
bool repairNonFinite(SoundScene& value);

}  // namespace tavlen

template <>
std::optional<tavlen::SoundSceneKind> tavlen::json::fromRaw<tavlen::SoundSceneKind>(std::string_view raw);
