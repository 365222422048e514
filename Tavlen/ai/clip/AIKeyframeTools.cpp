/*
 * Reads a keyframe request, writes it into a clip, and describes what happens to existing keys
 * when a clip edit changes the source window. read checks the shape of the arguments without
 * needing a clip; apply then converts each time with keyframeSourceTime, clamps the values and
 * merges the keys into the tracks. Key times are held in source seconds, while requests speak in
 * timeline seconds or fractions of the clip. keyframePolicyNote stands apart from that path and
 * only compares the clip before and after an edit.
 */
#include "Tavlen/ai/clip/AIKeyframeTools.h"

#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "Tavlen/ai/router/AIToolUtilities.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// Half a project frame expressed in source seconds, because key times are source times: at 30 fps
// and speed 2 it is 2 * 0.5 / 30, about 0.033. The floor on speed keeps the tolerance above zero,
// without which even an equal time would fail the strict comparison in merge.
double halfFrame(double speed, ProjectFrameRate frameRate) {
    return std::max(std::fabs(speed), 0.0001) * 0.5 / frameRate.fps();
}

// A key closer than the tolerance takes the new value and easing; otherwise a new key joins.
void merge(KeyframeTrack& track, double time, double value, KeyframeEasing easing, double tolerance) {
    auto near = std::find_if(track.keys.begin(), track.keys.end(),
                             [&](const Keyframe& k) { return std::fabs(k.time - time) < tolerance; });
    if (near != track.keys.end()) {
        // The existing key keeps its own time. At 30 fps and speed 1, points at 1.00 and 1.01 s
        // become one key at the first time with the second value, so the later entry in the list
        // wins.
        near->value = value;
        near->easing = easing;
        return;
    }
    track.keys.push_back({time, value, easing});
    // Points may come in any order, so the track is sorted after each new key.
    track.sortKeys();
}

}  // namespace

KeyframeRequest KeyframeRequest::read(const AIToolArguments& arguments) {
    KeyframeRequest request;
    request.relative = arguments.boolean("relative").value_or(false);
    if (const std::optional<std::string> word = arguments.string("easing")) {
        std::optional<KeyframeEasing> easing;
        std::string names;
        // Runs through all easings even after a match, since the same loop gathers the names for
        // the error text.
        for (KeyframeEasing e : kAllKeyframeEasings) {
            names += (names.empty() ? "" : ", ") + std::string(rawValue(e));
            if (rawValue(e) == *word) easing = e;
        }
        if (!easing) throw AIToolError("easing must be one of " + names + "; got " + *word + ".");
        request.easing = *easing;
    }
    // Each row ties a JSON name to its required numbers and to the member that receives the
    // points. The first number goes to a and the second to b, so a row can name at most two.
    const struct {
        const char* key;
        std::vector<const char*> values;
        std::optional<std::vector<Point>> KeyframeRequest::*list;
    } properties[] = {{"position", {"x", "y"}, &KeyframeRequest::position},
                      {"scale", {"value"}, &KeyframeRequest::scale},
                      {"rotation", {"degrees"}, &KeyframeRequest::rotation},
                      {"opacity", {"value"}, &KeyframeRequest::opacity}};
    for (const auto& property : properties) {
        const JSONValue* given = arguments.member(property.key);
        // A missing or null property leaves its tracks alone. An empty list is different: it is
        // stored, counts as given in the check at the end, and makes apply clear those tracks.
        if (!given || given->isNull()) continue;
        const JSONValue::Array* list = given->arrayValue();
        if (!list) throw AIToolError(std::string(property.key) + " must be a list.");
        std::vector<Point> points;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string prefix = std::string(property.key) + "[" + std::to_string(i) + "]";
            if (!(*list)[i].isObject()) throw AIToolError(prefix + " must be an object with time and a value.");
            const AIToolArguments entry{(*list)[i]};
            const std::optional<double> time = entry.number("time");
            if (!time) throw AIToolError("time is required.");
            Point p{*time, 0, 0};
            for (std::size_t v = 0; v < property.values.size(); ++v) {
                const std::optional<double> value = entry.number(property.values[v]);
                if (!value) throw AIToolError(prefix + "." + property.values[v] + " is required.");
                (v == 0 ? p.a : p.b) = *value;
            }
            points.push_back(p);
        }
        request.*property.list = std::move(points);
    }
    if (!request.position && !request.scale && !request.rotation && !request.opacity)
        throw AIToolError("Pass at least one of position, scale, rotation, opacity.");
    return request;
}

// For a clip at 10 s, 4 s long, with speed 2 and source start 4, a relative time of 0.5 becomes 12
// s on the timeline and 4 + 2 * 2 = 8 in the source.
double keyframeSourceTime(double time, bool relative, const EditClip& clip) {
    const double length = clip.timelineDuration();
    double at = time;
    if (relative) {
        // Written as a negated range so that NaN is refused too. The 0.001 of slack admits
        // rounding at the ends, and the clamp below removes it again.
        if (!(time >= -0.001 && time <= 1.001))
            throw AIToolError("With relative=true, keyframe times are fractions of the clip from 0 to 1; got " +
                              messageNumber(time) + ".");
        at = clip.timelineStart + std::clamp(time, 0.0, 1.0) * length;
    }
    const double end = clip.timelineStart + length;
    if (!(at >= clip.timelineStart - 0.001 && at <= end + 0.001))
        throw AIToolError("Keyframe time " + messageNumber(at) + " s is outside the clip (" + twoDecimals(clip.timelineStart) +
                          "–" + twoDecimals(end) + " s).");
    // A time accepted just outside the clip by the slack is pulled back to the edge of the source
    // window.
    return std::clamp(clip.sourceStart + (at - clip.timelineStart) * clip.speed, clip.sourceStart,
                      clip.sourceStart + clip.sourceDuration);
}

void KeyframeRequest::apply(EditClip& clip, ProjectFrameRate frameRate, double canvasWidth, double canvasHeight) const {
    if (clip.isAudioOnly) throw AIToolError(clip.mediaName() + " is audio; it has no picture to animate.");
    const double tolerance = halfFrame(clip.speed, frameRate);
    const ClipPlacement fitted = clip.fittedPlacement(canvasWidth, canvasHeight);
    // All writing goes to this copy. keyframeSourceTime can throw halfway through a list, and the
    // clip is assigned only after every list has succeeded.
    ClipAnimation a = clip.animation ? *clip.animation : ClipAnimation{};
    // Clears and refills the tracks of one given property. The values callback must return at
    // least one number per track, in the same order as the tracks. Since the tracks are cleared
    // first, merge only meets keys from the same list.
    auto write = [&](const std::optional<std::vector<Point>>& points, std::vector<KeyframeTrack*> tracks, auto values) {
        if (!points) return;
        for (KeyframeTrack* t : tracks) t->keys.clear();
        for (const Point& p : *points) {
            const double at = keyframeSourceTime(p.time, relative, clip);
            const std::vector<double> v = values(p);
            for (std::size_t i = 0; i < tracks.size(); ++i) merge(*tracks[i], at, v[i], easing, tolerance);
        }
    };
    write(position, {&a.centerX, &a.centerY},
          [](const Point& p) { return std::vector<double>{std::clamp(p.a, -2.0, 3.0), std::clamp(p.b, -2.0, 3.0)}; });
    // Scale is a multiple of the fitted size, and one factor drives both tracks, so the
    // proportions hold. With a fitted width of 0.5, a scale of 2 writes 1.0, and a scale of 10 is
    // first cut to 8.
    write(scale, {&a.width, &a.height}, [&](const Point& p) {
        const double s = std::clamp(p.a, 0.02, 8.0);
        return std::vector<double>{s * fitted.width, s * fitted.height};
    });
    write(rotation, {&a.rotation}, [](const Point& p) { return std::vector<double>{std::clamp(p.a, -360.0, 360.0)}; });
    write(opacity, {&a.opacity}, [](const Point& p) { return std::vector<double>{std::clamp(p.a, 0.0, 1.0)}; });
    // An animation left with no keys is stored as none, which is how empty lists can remove the
    // last keys.
    if (a.hasKeys())
        clip.animation = a;
    else
        clip.animation = std::nullopt;
}

// Under stretch a note appears only if the window moved, while clear reports whenever the clip had
// keys. The remaining policy counts the keys that the new window leaves outside.
std::optional<std::string> keyframePolicyNote(AIKeyframePolicy policy, const EditClip& before, const EditClip& after,
                                              ProjectFrameRate frameRate) {
    if (!before.hasKeyframes()) return std::nullopt;
    // A window that moved or changed length by less than half a millisecond has not changed.
    const bool moved = std::fabs(before.sourceStart - after.sourceStart) > 0.0005 ||
                       std::fabs(before.sourceDuration - after.sourceDuration) > 0.0005;
    switch (policy) {
        case AIKeyframePolicy::stretch:
            if (moved) return "Keyframes re-timed to fill the new source window (keyframes=stretch).";
            return std::nullopt;
        case AIKeyframePolicy::clear: return "Keyframes removed (keyframes=clear).";
        case AIKeyframePolicy::keepFrames: break;
    }
    // Half a frame of margin keeps a key on the edge from being counted. At 25 fps and speed 1 the
    // margin is 0.02, so with a new window of 4 to 8 a key at 8.01 is inside and one at 8.5 is
    // outside.
    const double margin = halfFrame(before.speed, frameRate);
    const double from = after.sourceStart - margin, to = after.sourceStart + after.sourceDuration + margin;
    // The key times come from the clip before the edit and the window from the clip after it.
    // Reading the animation here relies on the early return for clips without keyframes.
    const std::vector<double> times = before.animation->distinctKeyTimes(margin);
    const auto outside = std::count_if(times.begin(), times.end(), [&](double t) { return t < from || t > to; });
    if (outside == 0) return std::nullopt;
    return std::to_string(outside) +
           " keyframe(s) sat outside the new source window (keyframes stay on their source frames) and now only hold "
           "their edge values; keyframes=stretch keeps the motion, or call set_keyframes again.";
}

}  // namespace tavlen
