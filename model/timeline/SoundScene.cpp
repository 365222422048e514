/*
 * Ties each acoustic scene kind to its saved name, group, pair of controls, default values and
 * display title, and moves a SoundScene to and from JSON. Reading settles the kind first, because
 * the fallbacks of the two control values depend on it, then lets the constructor bring the
 * numbers into range and notes what they were before and after. Writing and the repair of
 * non-finite numbers share one field table, whose defaults are fixed and do not follow the kind.
 */
#include "model/timeline/SoundScene.h"
#include "model/timeline/JsonRead.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

// These names are the saved form, and fromRaw matches against them, so changing one makes scenes
// saved under the old name fail to read.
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
    // Reached only by a value that is none of the enumerators, such as a bad cast.
    return "room";
}

std::string_view rawValue(SoundSceneGroup g) {
    switch (g) {
        case SoundSceneGroup::speaker: return "speaker";
        case SoundSceneGroup::indoor: return "indoor";
        case SoundSceneGroup::outdoor: return "outdoor";
    }
    return "indoor";
}

SoundSceneGroup group(SoundSceneKind k) {
    switch (k) {
        case SoundSceneKind::telephone: case SoundSceneKind::megaphone: case SoundSceneKind::radio:
            return SoundSceneGroup::speaker;
        case SoundSceneKind::room: case SoundSceneKind::bathroom: case SoundSceneKind::hall:
            return SoundSceneGroup::indoor;
        case SoundSceneKind::outdoor: case SoundSceneKind::forest: case SoundSceneKind::valley:
            return SoundSceneGroup::outdoor;
    }
    return SoundSceneGroup::indoor;
}

// The pair is in the order of the scene's first and second: for a radio first is distortion and
// second is tone, for a hall they are room size and distance.
std::pair<SoundSceneControl, SoundSceneControl> controls(SoundSceneKind k) {
    if (group(k) == SoundSceneGroup::speaker) return {SoundSceneControl::distortion, SoundSceneControl::tone};
    return {SoundSceneControl::roomSize, SoundSceneControl::distance};
}

double defaultFirst(SoundSceneKind k) {
    switch (k) {
        case SoundSceneKind::telephone: return 0.3;
        case SoundSceneKind::radio: return 0.25;
        case SoundSceneKind::room: return 0.4;
        default: return 0.5;
    }
}

double defaultSecond(SoundSceneKind k) {
    switch (k) {
        case SoundSceneKind::room: case SoundSceneKind::bathroom: case SoundSceneKind::outdoor: return 0.4;
        default: return 0.5;
    }
}

std::array<SoundSceneKind, 3> kinds(SoundSceneGroup g) {
    // Relies on kAllSoundSceneKinds holding three kinds per group, in the order of the
    // SoundSceneGroup enumerators. Indoor is 1, so base is 3 and the result is room, bathroom,
    // hall. A kind added or moved must keep this layout and agree with group().
    const auto base = static_cast<std::size_t>(g) * 3;
    return {kAllSoundSceneKinds[base], kAllSoundSceneKinds[base + 1], kAllSoundSceneKinds[base + 2]};
}

std::string_view title(SoundSceneKind k) {
    switch (k) {
        case SoundSceneKind::telephone: return "Telephone";
        case SoundSceneKind::megaphone: return "Megaphone";
        case SoundSceneKind::radio: return "Radio";
        case SoundSceneKind::room: return "Room";
        case SoundSceneKind::bathroom: return "Bathroom";
        case SoundSceneKind::hall: return "Hall";
        case SoundSceneKind::outdoor: return "Open air";
        case SoundSceneKind::forest: return "Forest";
        case SoundSceneKind::valley: return "Valley echo";
    }
    return "Room";
}

std::string_view title(SoundSceneGroup g) {
    switch (g) {
        case SoundSceneGroup::speaker: return "Speaker";
        case SoundSceneGroup::indoor: return "Indoor";
        case SoundSceneGroup::outdoor: return "Outdoor";
    }
    return "Indoor";
}

std::string_view title(SoundSceneControl c) {
    switch (c) {
        case SoundSceneControl::distortion: return "Distortion";
        case SoundSceneControl::tone: return "Tone";
        case SoundSceneControl::roomSize: return "Room size";
        case SoundSceneControl::distance: return "Distance";
    }
    return "Distance";
}

namespace {

// The finite check has to come first: clamp would hand a NaN back unchanged and turn infinity into
// 1. So 1.7 gives 1, while infinity gives the fallback.
double unitOr(double v, double fallback) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : fallback; }

// Writing and the repair of non-finite numbers; reading has its own rules (below).
const auto& soundSceneFields() {
    using R = SoundScene;
    using coding::field;
    // The defaults are those of a room scene, since a table entry cannot look at the record's
    // kind. The table is built once, on the first call.
    static const auto t = coding::table(field("kind", &R::kind, SoundSceneKind::room), field("amount", &R::amount, 1.0),
                                        field("first", &R::first, 0.4), field("second", &R::second, 0.4));
    return t;
}

}  // namespace

SoundScene::SoundScene(SoundSceneKind k, double a, double f, double s)
    : kind(k), amount(unitOr(a, 1)), first(unitOr(f, defaultFirst(k))), second(unitOr(s, defaultSecond(k))) {}

json::Json SoundScene::toJson() const { return coding::writeRecord(*this, soundSceneFields()); }

SoundScene SoundScene::fromJson(const json::Json& j) {
    json::requireObject(j, "a sound scene");
    const json::Json* k = json::find(j, "kind");
    if (!k) throw json::DecodingError("kind", "missing key");
    // Checked before get_ref, which demands a string, so that a wrong type is reported as a
    // DecodingError under its key.
    if (!k->is_string()) throw json::DecodingError("kind", "expected a string");
    const std::string& raw = k->get_ref<const std::string&>();
    const auto kind = json::fromRaw<SoundSceneKind>(raw);
    if (!kind) throw json::DecodingError("", "Unknown sound scene " + raw);
    // Only an absent key takes the fallback. A present value of another type, such as the text
    // "0.5", is an error and is not replaced.
    auto number = [&](const char* key, double fallback) {
        const json::Json* v = json::find(j, key);
        if (!v) return fallback;
        if (!v->is_number()) throw json::DecodingError(key, "expected a number");
        return v->get<double>();
    };
    // The numbers are kept as read, because the notes below need them beside the values the
    // constructor settled on.
    const double amount = number("amount", 1), first = number("first", defaultFirst(*kind)),
                 second = number("second", defaultSecond(*kind));
    const SoundScene scene(*kind, amount, first, second);
    // Each share is 0 to 1: a change is said with its key.
    coding::ReadAdjustments::note("amount", amount, scene.amount);
    coding::ReadAdjustments::note("first", first, scene.first);
    coding::ReadAdjustments::note("second", second, scene.second);
    return scene;
}

bool repairNonFinite(SoundScene& value) { return coding::repairFields(value, soundSceneFields()); }

}  // namespace tavlen

// Searches by rawValue, so the names are spelled in one place. The match is exact, and an unknown
// name gives nothing instead of falling back to room, which lets fromJson refuse it.
template <>
std::optional<tavlen::SoundSceneKind> tavlen::json::fromRaw<tavlen::SoundSceneKind>(std::string_view raw) {
    for (auto k : tavlen::kAllSoundSceneKinds)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}
