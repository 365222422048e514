/*
 * Saves a clip's entrance, exit and intensity as JSON and reads them back. rawValue holds the one
 * list of saved names: toJson writes through it and fromRaw searches it, so both directions stay
 * in step.
 */
#include "model/timeline/ClipPresetAnimation.h"
#include "model/timeline/JsonRead.h"
#include "core/coding/SavedBounds.h"

namespace tavlen {

std::string_view rawValue(ClipPresetKind k) {
    switch (k) {
        case ClipPresetKind::none: return "none";
        case ClipPresetKind::fade: return "fade";
        case ClipPresetKind::rise: return "rise";
        case ClipPresetKind::pop: return "pop";
        case ClipPresetKind::zoom: return "zoom";
        case ClipPresetKind::wipe: return "wipe";
    }
    // Reached only by a value outside the enum, which is then saved as "none".
    return "none";
}

bool isMoving(ClipPresetKind k) {
    return k == ClipPresetKind::rise || k == ClipPresetKind::pop || k == ClipPresetKind::zoom ||
           k == ClipPresetKind::wipe;
}

json::Json ClipPresetAnimation::toJson() const {
    json::Json j = json::Json::object();
    j["entrance"] = std::string(rawValue(entrance));
    j["exit"] = std::string(rawValue(exit));
    j["intensity"] = json::finite(intensity, "intensity");
    return j;
}

ClipPresetAnimation ClipPresetAnimation::fromJson(const json::Json& j) {
    json::requireObject(j, "a preset animation");
    ClipPresetAnimation p;
    p.entrance = json::enumOr(j, "entrance", ClipPresetKind::none);
    p.exit = json::enumOr(j, "exit", ClipPresetKind::none);
    // This 0.6 repeats the field's initializer and the fallback in EditClip::fromJson; change them
    // together.
    p.intensity = json::boundedOr(j, "intensity", 0.6, withinUnit);
    return p;
}

}  // namespace tavlen

template <>
std::optional<tavlen::ClipPresetKind> tavlen::json::fromRaw<tavlen::ClipPresetKind>(std::string_view raw) {
    // The match is exact, so "Fade" gives nullopt. A kind left out of kAllClipPresetKinds could be
    // written but not found here.
    for (auto k : kAllClipPresetKinds)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}
