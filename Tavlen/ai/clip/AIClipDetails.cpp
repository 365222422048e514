/*
 * Reads the optional detail settings of a clip from tool arguments, writes them to a clip in a
 * timeline, and describes a clip's current details as JSON. Reading checks shape and type without
 * knowing the clip; applying checks what depends on it, such as time ranges, sound and existing
 * keyframes. An absent setting leaves the clip as it is, while an empty list clears the curve or
 * the markers. Requests and answers use timeline seconds, but curve keys and markers are stored in
 * source seconds, so apply and json convert in opposite directions through the clip's start,
 * source start and speed.
 */
#include "Tavlen/ai/clip/AIClipDetails.h"

#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/timeline/AITimelineChecks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;
using SoundSceneEdits::SceneValue;

namespace {

std::vector<std::string> presetNames() {
    std::vector<std::string> out;
    for (ClipPresetKind k : kAllClipPresetKinds) out.emplace_back(rawValue(k));
    return out;
}

// Each name offered here has to be one that fromRaw knows, because read dereferences the converted
// color without a check.
std::vector<std::string> markerColorNames() {
    std::vector<std::string> out;
    for (MarkerColor c : {MarkerColor::red, MarkerColor::orange, MarkerColor::yellow, MarkerColor::green,
                          MarkerColor::blue, MarkerColor::purple})
        out.emplace_back(rawValue(c));
    return out;
}

// The kinds a request may name; "none" is added in readScene. The size must be kept in step with
// the list, since missing entries would be filled silently with the enum's zero value.
constexpr std::array<SoundSceneKind, 9> sceneKinds{SoundSceneKind::telephone, SoundSceneKind::megaphone,
                                                   SoundSceneKind::radio,     SoundSceneKind::room,
                                                   SoundSceneKind::bathroom,  SoundSceneKind::hall,
                                                   SoundSceneKind::outdoor,   SoundSceneKind::forest,
                                                   SoundSceneKind::valley};

// The names of a kind's two knobs, first before second.
std::pair<const char*, const char*> knobNames(SoundSceneKind kind) {
    return group(kind) == SoundSceneGroup::speaker ? std::pair{"distortion", "tone"} : std::pair{"room_size", "distance"};
}

// A knob given as text: the whole trimmed text must be one finite number (no locale).
std::optional<double> finiteNumberText(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t\n\r\f\v");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars does not accept a leading plus, so it is skipped. A lone "+" leaves an empty
    // range, which from_chars reports as an error.
    if (*begin == '+') ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Text left over, as in "0.5x", is refused by the `stop` test. from_chars reads "inf" and
    // "nan" successfully, hence the finite check.
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Returns nothing when the scene is absent or null, which leaves the clip's scene alone. Removal
// is a value of its own, with `remove` set.
std::optional<AIClipDetails::Scene> readScene(const AIToolArguments& arguments) {
    const JSONValue* value = arguments.member("sound_scene");
    if (!value || value->isNull()) return std::nullopt;
    const char* shape = R"(sound_scene must be {"kind": "hall", "intensity": 0.8, …} or "none".)";
    if (const std::string* text = value->stringValue()) {
        std::string l = *text;
        std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The kind is just a filler here: apply does not look at it when `remove` is set.
        if (l == "none") return AIClipDetails::Scene{true, SoundSceneKind::room, {}};
        throw AIToolError(shape);
    }
    if (!value->isObject()) throw AIToolError(shape);
    const AIToolArguments scene{*value};
    std::vector<std::string> names{"none"};
    for (SoundSceneKind k : sceneKinds) names.emplace_back(rawValue(k));
    const std::optional<std::string> kindName = scene.choice("kind", names);
    if (!kindName) throw AIToolError("sound_scene.kind is required.");
    if (*kindName == "none") return AIClipDetails::Scene{true, SoundSceneKind::room, {}};
    AIClipDetails::Scene out;
    // The text passed `choice` and is not "none", so it comes from sceneKinds and converts.
    out.kind = *json::fromRaw<SoundSceneKind>(*kindName);
    // Only knobs that were given are put into `values`; apply leaves the others as setSoundScene
    // set them.
    if (const std::optional<double> amount = scene.number("intensity")) out.values[SceneValue::amount] = *amount;
    const auto own = knobNames(out.kind);
    const auto other = group(out.kind) == SoundSceneGroup::speaker ? std::pair{"room_size", "distance"}
                                                                    : std::pair{"distortion", "tone"};
    // A knob of the other group is refused instead of being dropped silently: room_size with
    // telephone names distortion and tone as the right ones. A null knob counts as not given.
    for (const char* knob : {other.first, other.second})
        if (const JSONValue* v = scene.member(knob); v && !v->isNull())
            throw AIToolError(std::string(knob) + " does not apply to " + *kindName + "; its knobs are " + own.first +
                              " and " + own.second + ".");
    // Each knob may be a number or numeric text, so 0.5 and " 0.5 " give the same value. Whatever
    // yields no finite number is refused.
    for (auto [knob, field] : {std::pair{own.first, SceneValue::first}, std::pair{own.second, SceneValue::second}}) {
        const JSONValue* v = scene.member(knob);
        if (!v || v->isNull()) continue;
        std::optional<double> number;
        if (const auto d = v->doubleValue(); d && std::isfinite(*d)) number = d;
        if (const std::string* s = v->stringValue()) number = finiteNumberText(*s);
        if (!number) throw AIToolError(std::string(knob) + " must be a number.");
        out.values[field] = *number;
    }
    return out;
}


// A kind of none or a length of zero or less removes the preset and its length together. A kind
// alone keeps the stored length, or takes 0.6 s if there is none. A length alone keeps the stored
// kind, or turns none into fade, so that the length has something to act on.
void applyPreset(std::optional<ClipPresetKind> kind, std::optional<double> length, ClipPresetKind& storedKind,
                 double& storedLength) {
    if (!kind && !length) return;
    if (kind == ClipPresetKind::none || (length && *length <= 0)) {
        storedKind = ClipPresetKind::none;
        storedLength = 0;
    } else if (kind) {
        storedKind = *kind;
        storedLength = length ? *length : (storedLength > 0 ? storedLength : 0.6);
    } else {
        if (storedKind == ClipPresetKind::none) storedKind = ClipPresetKind::fade;
        storedLength = *length;
    }
}

}  // namespace

std::optional<AIClipDetails> AIClipDetails::read(const AIToolArguments& arguments) {
    AIClipDetails d;
    d.rotation = arguments.number("rotation");
    // NaN is passed through for apply to turn into 1; infinities end up at 0 or 1.
    if (const auto v = arguments.number("opacity")) d.opacity = std::isnan(*v) ? *v : std::clamp(*v, 0.0, 1.0);
    d.flipHorizontal = arguments.boolean("flip_horizontal");
    d.flipVertical = arguments.boolean("flip_vertical");
    const std::vector<std::string> presets = presetNames();
    if (const auto v = arguments.choice("entrance", presets)) d.entrance = json::fromRaw<ClipPresetKind>(*v);
    if (const auto v = arguments.choice("exit", presets)) d.exit = json::fromRaw<ClipPresetKind>(*v);
    // A negative length becomes 0, which applyPreset takes as a request to remove the preset.
    if (const auto v = arguments.number("entrance_duration")) d.entranceDuration = std::max(*v, 0.0);
    if (const auto v = arguments.number("exit_duration")) d.exitDuration = std::max(*v, 0.0);
    d.intensity = arguments.number("animation_intensity");

    if (const JSONValue* curve = arguments.member("volume_curve"); curve && !curve->isNull()) {
        const JSONValue::Array* list = curve->arrayValue();
        if (!list) throw AIToolError("volume_curve must be a list.");
        std::vector<std::pair<double, double>> points;
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!(*list)[i].isObject())
                throw AIToolError("volume_curve[" + std::to_string(i) + R"(] must be {"time": seconds, "db": dB}.)");
            const AIToolArguments point{(*list)[i]};
            const std::optional<double> time = point.number("time");
            if (!time) throw AIToolError("time is required.");
            const std::optional<double> db = point.number("db");
            if (!db) throw AIToolError("db is required.");
            points.emplace_back(*time, *db);
        }
        // An empty list is stored too, and differs from an absent one: apply then replaces the
        // clip's curve with an empty one. Times are checked in apply, where the clip's range is
        // known.
        d.volumeCurve = std::move(points);
    }
    d.scene = readScene(arguments);
    if (const JSONValue* markers = arguments.member("markers"); markers && !markers->isNull()) {
        const JSONValue::Array* list = markers->arrayValue();
        if (!list) throw AIToolError("markers must be a list.");
        const std::vector<std::string> colors = markerColorNames();
        std::vector<Marker> out;
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!(*list)[i].isObject())
                throw AIToolError("markers[" + std::to_string(i) + R"(] must be {"time": seconds, "note": text}.)");
            const AIToolArguments entry{(*list)[i]};
            Marker m;
            if (const auto c = entry.choice("color", colors)) m.color = *json::fromRaw<MarkerColor>(*c);
            const std::optional<double> time = entry.number("time");
            if (!time) throw AIToolError("time is required.");
            m.time = *time;
            m.note = entry.string("note").value_or("");
            out.push_back(std::move(m));
        }
        d.markers = std::move(out);
    }
    // Only a curve with points conflicts with volume_db. An empty curve may come with it, which
    // clears the curve and sets a gain in one request.
    if (d.volumeCurve && !d.volumeCurve->empty())
        if (const JSONValue* db = arguments.member("volume_db"); db && !db->isNull())
            throw AIToolError("Pass volume_curve or volume_db, not both (volume_db moves an existing curve up or down).");
    // Equal to a default object means that nothing was asked. An empty curve or marker list is a
    // set optional, so it does not count as nothing.
    if (d == AIClipDetails{}) return std::nullopt;
    return d;
}

// Tests whether a setting was given, not its value: flip_horizontal set to false also counts and
// is refused for an audio clip.
bool AIClipDetails::touchesPicture() const {
    return rotation || opacity || flipHorizontal || flipVertical || entrance || entranceDuration || exit ||
           exitDuration || intensity;
}

void AIClipDetails::apply(const platform::Uuid& clipID, TimelineState& state, ProjectFrameRate frameRate) const {
    const EditClip* found = state.clip(clipID);
    const std::optional<ClipLocation> where = state.location(clipID);
    if (!found || !where) throw AIToolError("There is no clip with that id.");
    // The edits go to a copy. The refusals thrown in this method all come before setClips, so they
    // leave the timeline unchanged.
    EditClip clip = *found;
    if (touchesPicture() && clip.isAudioOnly)
        throw AIToolError(clip.mediaName() + " is audio; it has no picture to turn, fade or animate.");
    // An audio-only clip passes without a look at its media info; a picture clip without info is
    // treated as silent.
    if ((volumeCurve || scene) && !clip.isAudioOnly && !(clip.info && clip.info->hasAudio))
        throw AIToolError(clip.mediaName() + " has no sound.");

    if (rotation) {
        if (clip.animation && !clip.animation->rotation.empty())
            throw AIToolError(
                "This clip's rotation is animated with keyframes; change those instead (or remove them in the inspector).");
        // The angle is limited, not wrapped: 400 becomes 360, not 40. Values closer to zero than
        // 0.01 become exactly 0, and non-finite ones too.
        double r = std::isfinite(*rotation) ? std::clamp(*rotation, -360.0, 360.0) : 0;
        if (std::fabs(r) < 0.01) r = 0;
        clip.rotationDegrees = r;
    }
    if (opacity) {
        if (clip.animation && !clip.animation->opacity.empty())
            throw AIToolError(
                "This clip's opacity is animated with keyframes; change those instead (or remove them in the inspector).");
        clip.opacity = std::isfinite(*opacity) ? *opacity : 1;
    }
    if (flipHorizontal) clip.flippedHorizontally = *flipHorizontal;
    if (flipVertical) clip.flippedVertically = *flipVertical;
    applyPreset(entrance, entranceDuration, clip.presetAnimation.entrance, clip.videoFadeInDuration);
    applyPreset(exit, exitDuration, clip.presetAnimation.exit, clip.videoFadeOutDuration);
    if (intensity) clip.presetAnimation.intensity = std::clamp(std::isfinite(*intensity) ? *intensity : 0.6, 0.0, 1.0);

    if (volumeCurve) {
        std::vector<Keyframe> keys;
        const double start = clip.timelineStart, end = clip.timelineEnd();
        // Half a millisecond of timeline time, in source seconds: 0.001 at speed 2. The floor on
        // speed keeps the distance above zero, so equal times still merge.
        const double merge = std::max(std::fabs(clip.speed), 0.0001) * 0.0005;
        for (const auto& [t, db] : *volumeCurve) {
            // Times may miss the clip's ends by a millisecond, which absorbs the rounding of
            // reported times. The negated test refuses NaN as well.
            if (!(t >= start - 0.001 && t <= end + 0.001))
                throw AIToolError("volume_curve time " + messageNumber(t) + " s is outside the clip (" + twoDecimals(start) +
                                  "–" + twoDecimals(end) + " s).");
            // For a clip at 10 s with source start 4 s and speed 2, a point at 12 s becomes 4 + 2
            // * 2 = 8 s. The clamp pulls points within the tolerance back into the source window.
            const double source = std::clamp(clip.sourceStart + clip.speed * (t - start), clip.sourceStart,
                                              clip.sourceStart + std::max(clip.sourceDuration, 0.0));
            const double gain = std::isfinite(db) ? std::clamp(db, -60.0, EditClip::maximumVolumeDecibels) : 0;
            auto near = std::find_if(keys.begin(), keys.end(), [&](const Keyframe& k) { return std::fabs(k.time - source) < merge; });
            if (near != keys.end()) {
                // Of two points this close, the later one in the request sets the gain while the
                // first one's time stays.
                near->value = gain;
            } else {
                keys.push_back({source, gain, KeyframeEasing::linear});
                std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
            }
        }
        clip.volumeCurve = KeyframeTrack(std::move(keys));
    }
    if (markers) {
        // Half a frame of timeline time, in source seconds: at 25 fps and speed 2 it is 2 * 0.5 /
        // 25 = 0.04.
        const double limit = std::max(std::fabs(clip.speed), 0.0001) * 0.5 / frameRate.fps();
        std::vector<ClipMarker> placed;
        for (const Marker& m : *markers) {
            const double source = clip.sourceStart + clip.speed * (m.time - clip.timelineStart);
            const bool inside = source >= clip.sourceStart - 0.0005 && source <= clip.sourceStart + clip.sourceDuration + 0.0005;
            // Compared with the markers of this request alone, since the new list replaces the
            // clip's old markers. Unlike close curve points, crowded markers are refused and not
            // merged.
            const bool crowded = std::any_of(placed.begin(), placed.end(),
                                             [&](const ClipMarker& p) { return std::fabs(p.sourceTime - source) <= limit; });
            if (!inside || crowded)
                throw AIToolError("A marker at " + messageNumber(m.time) + " s is outside the clip or on top of another marker.");
            ClipMarker marker;
            marker.sourceTime = source;
            marker.color = m.color;
            marker.text = m.note;
            placed.push_back(std::move(marker));
        }
        std::stable_sort(placed.begin(), placed.end(),
                         [](const ClipMarker& a, const ClipMarker& b) { return a.sourceTime < b.sourceTime; });
        clip.markers = std::move(placed);
    }

    std::vector<EditClip> track = state.clips(where->track);
    // The location found at the start still holds, because the timeline has not been changed
    // since.
    track[static_cast<std::size_t>(where->clipIndex)] = std::move(clip);
    state.setClips(std::move(track), where->track);
    // The scene is set on the timeline itself, by clip id, so it has to follow setClips; done
    // earlier, the edited copy would overwrite it.
    if (scene) {
        if (scene->remove) {
            SoundSceneEdits::setSoundScene(state, std::nullopt, {clipID});
        } else {
            // The kind goes first because the values belong to its knobs; the requested values are
            // then set on the new scene.
            SoundSceneEdits::setSoundScene(state, scene->kind, {clipID});
            for (const auto& [field, value] : scene->values) SoundSceneEdits::setSoundSceneValue(state, field, value, {clipID});
        }
    }
}

// Settings at or very near their defaults are left out, so a missing key means there is nothing
// special to report.
JSONValue AIClipDetails::json(const EditClip& clip) {
    using AITimelineEdits::roundedMillis;
    JSONValue::Object out;
    if (std::fabs(clip.rotationDegrees) > 0.01) out["rotation"] = roundedMillis(clip.rotationDegrees);
    if (clip.opacity < 0.999) out["opacity"] = roundedMillis(clip.opacity);
    if (clip.flippedHorizontally) out["flip_horizontal"] = true;
    if (clip.flippedVertically) out["flip_vertical"] = true;
    const ClipPresetAnimation& preset = clip.presetAnimation;
    if (preset.entrance != ClipPresetKind::none)
        out["entrance"] = JSONValue::object({{"kind", std::string(rawValue(preset.entrance))},
                                             {"duration", roundedMillis(clip.videoFadeInDuration)}});
    if (preset.exit != ClipPresetKind::none)
        out["exit"] = JSONValue::object(
            {{"kind", std::string(rawValue(preset.exit))}, {"duration", roundedMillis(clip.videoFadeOutDuration)}});
    // The intensity is reported only if the entrance or exit is one of these three kinds.
    auto moving = [](ClipPresetKind k) { return k == ClipPresetKind::rise || k == ClipPresetKind::pop || k == ClipPresetKind::zoom; };
    if (moving(preset.entrance) || moving(preset.exit)) out["animation_intensity"] = roundedMillis(preset.intensity);
    if (!clip.volumeCurve.empty()) {
        JSONValue::Array points;
        // The inverse of the mapping in apply: source 8 s in the example there comes back as 12 s.
        // Gains are rounded to a tenth of a decibel.
        for (const Keyframe& k : clip.volumeCurve.keys)
            points.push_back(JSONValue::object({{"time", roundedMillis(clip.timelineStart + (k.time - clip.sourceStart) / clip.speed)},
                                                {"db", std::round(k.value * 10) / 10}}));
        out["volume_curve"] = JSONValue(std::move(points));
    }
    if (clip.soundScene) {
        const SoundScene& s = *clip.soundScene;
        // The same names that readScene accepts for this kind, so a reported scene can be sent
        // back as a request.
        const auto knobs = knobNames(s.kind);
        out["sound_scene"] = JSONValue::object({{"kind", std::string(rawValue(s.kind))},
                                                {"intensity", roundedMillis(s.amount)},
                                                {knobs.first, roundedMillis(s.first)},
                                                {knobs.second, roundedMillis(s.second)}});
    }
    JSONValue::Array markers;
    std::vector<ClipMarker> sorted = clip.markers;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ClipMarker& a, const ClipMarker& b) { return a.sourceTime < b.sourceTime; });
    for (const ClipMarker& m : sorted) {
        // Markers outside the clip's current source window are only left out of the answer; the
        // clip keeps them.
        if (!clip.containsSourceTime(m.sourceTime)) continue;
        JSONValue::Object entry{{"time", roundedMillis(clip.timelineStart + (m.sourceTime - clip.sourceStart) / clip.speed)}};
        if (!m.text.empty()) entry["note"] = m.text;
        // Red is not written, so an entry without a color stands for a red marker.
        if (m.color != MarkerColor::red) entry["color"] = std::string(rawValue(m.color));
        markers.push_back(JSONValue(std::move(entry)));
    }
    if (!markers.empty()) out["markers"] = JSONValue(std::move(markers));
    return JSONValue(std::move(out));
}

}  // namespace tavlen
