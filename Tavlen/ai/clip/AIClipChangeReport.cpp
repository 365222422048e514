// The requested-and-applied report of one clip: its applied values and the rule that may have
// changed each of them.
#include "Tavlen/ai/router/AIEditReport.h"
#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/export/AIExportNumbers.h"
#include "Tavlen/ai/timeline/AITimelineChecks.h"
#include "model/timeline/ResolvedClipPreset.h"
#include "model/timeline/TimelineState.h"
#include "model/timeline/VolumeCurveSampling.h"
#include "Tavlen/media/perception/AIFrameFit.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// Answers give times to the millisecond, gains to a tenth of a decibel and framing to a millionth.
JSONValue seconds(double value) { return numberOrText(AITimelineEdits::roundedMillis(value)); }
JSONValue decibels(double value) { return numberOrText(AIExportNumbers::rounded(value, 1)); }
JSONValue framing(double value) { return numberOrText(AIExportNumbers::rounded(value, 6)); }

// The flags record that a length came from a transition and not from the clip's own fade, so that
// clipChange can give the matching reason for fade_in and fade_out.
struct SideFades {
    double fadeIn = 0, fadeOut = 0;
    bool transitionIn = false, transitionOut = false;
};

// A V1 clip's fades give way to the transitions joining it to its neighbours.
SideFades fadesOf(const EditClip& clip, const TimelineState& timeline) {
    const FadeWindow own = clip.clampedAudioFades();
    SideFades out{own.fadeIn, own.fadeOut};
    // A time-sorted copy, because neighbours are found by index here and the stored order is not
    // relied on. The timeline itself stays untouched.
    std::vector<EditClip> main = timeline.mainClips.get();
    std::stable_sort(main.begin(), main.end(), [](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; });
    const auto at = std::find_if(main.begin(), main.end(), [&](const EditClip& c) { return c.id == clip.id; });
    // A clip that is not on the main track has no transitions here, so its own clamped fades
    // stand.
    if (at == main.end()) return out;
    const auto i = static_cast<long long>(at - main.begin());
    // The index names the left clip of a joint: i - 1 is the joint before this clip, i the one
    // after it. The first clip has no joint before it.
    const double before = i > 0 ? TimelineState::effectiveTransitionDuration(i - 1, main) : 0;
    const double after = TimelineState::effectiveTransitionDuration(i, main);
    // This resets the whole struct, so it has to run before the transitionOut step below. With own
    // fades of 0.5 and 0.5 s and a 1 s transition in front, the result is 1 s in (from the
    // transition) and 0.5 s out.
    if (before > 0) out = {before, out.fadeOut, true, false};
    if (after > 0) {
        out.fadeOut = after;
        out.transitionOut = true;
    }
    return out;
}

// Keys are stored in source time and reported in timeline time. For a clip at 10 s with source
// start 4 s and speed 2, a key at source 8 s is reported at 10 + (8 - 4) / 2 = 12 s. The shift in
// decibels is added to each gain without clamping.
JSONValue curveJSON(const KeyframeTrack& curve, const EditClip& clip, double shift) {
    JSONValue::Array points;
    for (const Keyframe& k : curve.keys)
        points.push_back(JSONValue::object({{"time", seconds(clip.timelineStart + (k.time - clip.sourceStart) / clip.speed)},
                                            {"db", decibels(k.value + shift)}}));
    return JSONValue(std::move(points));
}

std::vector<double> keyTimes(const KeyframeTrack& t) {
    std::vector<double> out;
    for (const Keyframe& k : t.keys) out.push_back(k.time);
    return out;
}

}  // namespace

// `before` may be null; the part about a shifted curve is then skipped and the report rests on
// `after` alone.
AIEditReport::Map AIEditReport::clipChange(const JSONValue& requested, const EditClip* before, const EditClip& after,
                                           const TimelineState& timeline, double canvasWidth, double canvasHeight) {
    const SideFades fades = fadesOf(after, timeline);
    const AIFrameFit::Measurement placed = AIFrameFit::measure(after, canvasWidth, canvasHeight);
    const FadeWindow picture = presetFadeWindow(after);
    // The gain is sampled at the clip's first moment, so for a clip with a volume curve volume_db
    // tells the level there and not one that holds for the whole clip.
    const double gain = VolumeCurveSampling::gainDB(after.timelineStart, after);

    Map applied{
        {"start", seconds(after.timelineStart)},
        {"source_in", seconds(after.sourceStart)},
        {"source_out", seconds(after.sourceStart + after.sourceDuration)},
        {"speed", numberOrText(after.speed)},
        {"volume_db", decibels(gain)},
        {"fade_in", seconds(fades.fadeIn)},
        {"fade_out", seconds(fades.fadeOut)},
        {"x", framing(placed.centerX)},
        {"y", framing(placed.centerY)},
        {"scale", framing(placed.scale)},
        {"rotation", numberOrText(after.rotationDegrees)},
        {"opacity", numberOrText(after.opacity)},
        {"entrance_duration", seconds(picture.fadeIn)},
        {"exit_duration", seconds(picture.fadeOut)},
        {"animation_intensity", numberOrText(after.presetAnimation.intensity)},
    };
    // Of a sound effect's request only its gain is a value of the clip (its preset and shape made
    // the file), so only the gain is compared.
    JSONValue compared = requested;
    if (const JSONValue* effect = requested["sound_effect"]; effect && effect->isObject() && (*effect)["volume_db"]) {
        applied["sound_effect"] = JSONValue::object({{"volume_db", applied["volume_db"]}});
        // The member lookup above succeeded, so the request is an object and can be dereferenced.
        // Its other members are copied unchanged; just the effect is cut down to its gain.
        JSONValue::Object members = *requested.objectValue();
        members["sound_effect"] = JSONValue::object({{"volume_db", *(*effect)["volume_db"]}});
        compared = JSONValue(std::move(members));
    }
    // A clip without a crop reports the default crop, so the answer has the same four sides in
    // either case.
    const ClipCrop crop = after.crop.value_or(ClipCrop{});
    applied["crop"] = JSONValue::object({{"left", numberOrText(crop.leading)},
                                         {"right", numberOrText(crop.trailing)},
                                         {"top", numberOrText(crop.top)},
                                         {"bottom", numberOrText(crop.bottom)}});
    applied["volume_curve"] = curveJSON(after.volumeCurve, after, 0);
    if (after.soundScene) {
        const SoundScene& s = *after.soundScene;
        // The scene's two stored values carry different names by kind. These must be the names a
        // request uses, or requested and applied values could not be matched by key.
        const bool speaker = s.kind == SoundSceneKind::telephone || s.kind == SoundSceneKind::megaphone || s.kind == SoundSceneKind::radio;
        applied["sound_scene"] = JSONValue::object({{"kind", std::string(rawValue(s.kind))},
                                                    {"intensity", numberOrText(s.amount)},
                                                    {speaker ? "distortion" : "room_size", numberOrText(s.first)},
                                                    {speaker ? "tone" : "distance", numberOrText(s.second)}});
    } else {
        // Plain text here, as a request may also write "none" in place of a scene object.
        applied["sound_scene"] = "none";
    }

    const std::string window = after.isStillImage() ? "image_window_normalized_to_zero" : "source_boundary_tolerance";
    Reasons reasons{
        {"source_in", window},
        {"source_out", window},
        {"volume_db", "gain_limit_or_existing_volume_curve"},
        {"volume_curve", "gain_limits_or_point_tolerance"},
        {"fade_in", fades.transitionIn ? "transition_takes_precedence" : "fade_window_clamped_to_clip_duration"},
        {"fade_out", fades.transitionOut ? "transition_takes_precedence" : "fade_window_clamped_to_clip_duration"},
        {"entrance_duration", "picture_fade_window_or_disabled_animation"},
        {"exit_duration", "picture_fade_window_or_disabled_animation"},
        {"rotation", "rotation_limits_or_zero_tolerance"},
        {"opacity", "opacity_limits"},
        {"animation_intensity", "animation_intensity_limits"},
        {"x", "native_placement_tolerance_or_final_timeline_settlement"},
        {"y", "native_placement_tolerance_or_final_timeline_settlement"},
        {"scale", "native_placement_tolerance_or_final_timeline_settlement"},
        {"sound_scene", "sound_scene_limits"},
        {"sound_effect", "gain_limits"},
    };

    // A gain change that moved an existing curve may have clipped some of its keys.
    const bool shiftsCurve = before && !after.volumeCurve.empty() && !before->volumeCurve.empty() &&
                             requested["volume_db"] && !requested["volume_curve"] &&
                             keyTimes(before->volumeCurve) == keyTimes(after.volumeCurve);
    // Equal key times, compared exactly, show that the curve kept its points and was moved in gain
    // only. A new curve in the request or a retimed one takes the ordinary path at the end.
    if (shiftsCurve) {
        double asked = 0;
        try {
            // A value that cannot be read leaves `asked` at 0, so the report is still produced.
            asked = AIToolArguments{requested}.number("volume_db").value_or(0);
        } catch (const AIToolError&) {
        }
        const double top = EditClip::maximumVolumeDecibels;
        const double target = std::isfinite(asked) ? std::clamp(asked, -60.0, top) : 0;
        // The shift is measured from the old curve's value at the new source start, or from the
        // old clip's sampled gain when the curve gives none there. With -6 dB there and -40 dB
        // requested, the shift is -34 dB.
        const std::optional<double> atStart = before->volumeCurve.value(after.sourceStart);
        const double reference = atStart ? *atStart : VolumeCurveSampling::gainDB(before->timelineStart, *before);
        const double shift = target - reference;
        const bool clips = std::any_of(before->volumeCurve.keys.begin(), before->volumeCurve.keys.end(), [&](const Keyframe& k) {
            // Written as a negated range test so that a NaN gain also counts as clipped. With a
            // shift of -34 dB, a key at -30 dB would land at -64 dB, below the -60 dB floor.
            return !(k.value + shift >= -60 && k.value + shift <= top);
        });
        if (clips) {
            reasons["volume_db"] = "gain_limit; shifting the existing curve also clips some keyframe gains";
            Map report = make(compared, applied, reasons);
            // An empty report is passed on as it is, without a curve adjustment added to it.
            if (report.empty()) return report;
            // Adjustments already in the report are kept and the curve's entry goes after them; if
            // there is no array yet, a new one is started.
            JSONValue::Array adjustments = report["adjustments"].arrayValue() ? *report["adjustments"].arrayValue() : JSONValue::Array{};
            // The requested curve is the old keys with the unclamped shift, so the key from the
            // example shows -64 dB beside its applied gain. Both curves are timed with `after`,
            // which keeps their points comparable.
            adjustments.push_back(JSONValue::object({{"parameter", "volume_curve"},
                                                     {"derived_from", "volume_db"},
                                                     {"requested", curveJSON(before->volumeCurve, after, shift)},
                                                     {"applied", applied["volume_curve"]},
                                                     {"reason", "shifting_existing_volume_curve_clamps_keyframe_gains"}}));
            report["adjustments"] = JSONValue(std::move(adjustments));
            return report;
        }
    }
    return make(compared, applied, reasons);
}

}  // namespace tavlen
