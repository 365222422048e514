#include "Tavlen/editor/timeline/SoundScene.h"

namespace tavlen {

namespace {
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

json::Json SoundScene::toJson() const {
    json::Json j = json::Json::object();
    j["kind"] = std::string(rawValue(kind));
    j["amount"] = json::finite(amount, "amount");
    j["first"] = json::finite(first, "first");
    j["second"] = json::finite(second, "second");
    return j;
}

SoundScene SoundScene::fromJson(const json::Json& j) {
    json::requireObject(j, "a sound scene");
    SoundScene s;
    s.kind = json::enumOr(j, "kind", SoundSceneKind::room);
    s.amount = json::finiteOr(j, "amount", 1);
    s.first = json::finiteOr(j, "first", 0.4);
    s.second = json::finiteOr(j, "second", 0.4);
    return s;
}

}  // namespace tavlen

template <>
std::optional<tavlen::SoundSceneKind> tavlen::json::fromRaw<tavlen::SoundSceneKind>(std::string_view raw) {
    for (auto k : kAllKinds)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}
