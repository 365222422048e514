/*
 * Names the sound scene kinds and saves, reads and repairs a scene's settings. The three record
 * functions share one field table, so names and defaults are stated once; the kind travels as the
 * text from rawValue() and is found again by fromRaw().
 */
#include "Tavlen/editor/timeline/SoundScene.h"
#include "Tavlen/editor/timeline/JsonRead.h"

namespace tavlen {

namespace {
// A kind missing from this list cannot be read back, even when rawValue() can write it.
constexpr std::array<SoundSceneKind, 9> kAllKinds{
    SoundSceneKind::telephone, SoundSceneKind::megaphone, SoundSceneKind::radio,
    SoundSceneKind::room,      SoundSceneKind::bathroom,  SoundSceneKind::hall,
    SoundSceneKind::outdoor,   SoundSceneKind::forest,    SoundSceneKind::valley};
}

std::string_view rawValue(SoundSceneKind k) {
    switch (k) {
        case SoundSceneKind::telephone: return "telephone";
        case SoundSceneKind::megaphone: return "megaphone";
        case SoundSceneKind::radio: return "radio";
        case SoundSceneKind::room: return "room";
        case SoundSceneKind::bathroom: return "bathroom";
        case SoundSceneKind::hall: return "hall";
        case SoundSceneKind::outdoor: return "outdoor";
        case SoundSceneKind::forest: return "forest";
        case SoundSceneKind::valley: return "valley";
    }
    return "room";
}

namespace {

// Ties each JSON name to its member and default. A field added here is picked up by writing,
// reading and repair together.
const auto& soundSceneFields() {
    using R = SoundScene;
    using coding::field;
    // Built once, on the first call, and then handed out by reference.
    static const auto t = coding::table(field("kind", &R::kind, SoundSceneKind::room), field("amount", &R::amount, 1.0),
                                        field("first", &R::first, 0.4), field("second", &R::second, 0.4));
    return t;
}

}  // namespace

json::Json SoundScene::toJson() const { return coding::writeRecord(*this, soundSceneFields()); }

SoundScene SoundScene::fromJson(const json::Json& j) { return json::readRecord<SoundScene>(j, soundSceneFields(), "a sound scene"); }

bool repairNonFinite(SoundScene& value) { return coding::repairFields(value, soundSceneFields()); }

}  // namespace tavlen

template <>
std::optional<tavlen::SoundSceneKind> tavlen::json::fromRaw<tavlen::SoundSceneKind>(std::string_view raw) {
    // Compares with the very strings that rawValue() writes, so the match is exact, including
    // case.
    for (auto k : kAllKinds)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}
