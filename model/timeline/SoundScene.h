#pragma once
// A clip's acoustic scene: one of nine kinds in three groups, the wet share and the kind's two
// control values, every number kept finite and within 0...1.

#include "model/timeline/JsonCoding.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tavlen {

enum class SoundSceneKind { telephone, megaphone, radio, room, bathroom, hall, outdoor, forest, valley };
enum class SoundSceneGroup { speaker, indoor, outdoor };
// What a kind's two values mean.
enum class SoundSceneControl { distortion, tone, roomSize, distance };

inline constexpr std::array<SoundSceneKind, 9> kAllSoundSceneKinds{
    SoundSceneKind::telephone, SoundSceneKind::megaphone, SoundSceneKind::radio,
    SoundSceneKind::room,      SoundSceneKind::bathroom,  SoundSceneKind::hall,
    SoundSceneKind::outdoor,   SoundSceneKind::forest,    SoundSceneKind::valley};
inline constexpr std::array<SoundSceneGroup, 3> kAllSoundSceneGroups{SoundSceneGroup::speaker, SoundSceneGroup::indoor,
                                                                     SoundSceneGroup::outdoor};

std::string_view rawValue(SoundSceneKind k);
std::string_view rawValue(SoundSceneGroup g);
SoundSceneGroup group(SoundSceneKind k);
std::pair<SoundSceneControl, SoundSceneControl> controls(SoundSceneKind k);
double defaultFirst(SoundSceneKind k);
double defaultSecond(SoundSceneKind k);
std::array<SoundSceneKind, 3> kinds(SoundSceneGroup g);
// English interface texts, looked up by the views.
std::string_view title(SoundSceneKind k);
std::string_view title(SoundSceneGroup g);
std::string_view title(SoundSceneControl c);

struct SoundScene {
    SoundSceneKind kind = SoundSceneKind::room;
    double amount = 1;
    double first = 0.4;
    double second = 0.4;

    SoundScene() = default;
    // Normalising: an amount that is not finite becomes 1, a control value the kind's
    // default; then each within 0...1.
    SoundScene(SoundSceneKind kind, double amount, double first, double second);

    // The fixed value a neutral audio mix gives every clip that has a scene.
    static SoundScene neutral() { return {}; }

    json::Json toJson() const;
    // "kind" is required; a kind that is not one of the nine fails with "Unknown sound
    // scene " and the text read. Missing numbers take 1 and the kind's defaults.
    static SoundScene fromJson(const json::Json& j);

    friend bool operator==(const SoundScene&, const SoundScene&) = default;
};

// Puts each field's default in place of a number that is not finite.
bool repairNonFinite(SoundScene& value);

}  // namespace tavlen

template <>
std::optional<tavlen::SoundSceneKind> tavlen::json::fromRaw<tavlen::SoundSceneKind>(std::string_view raw);
