/*
 * Answers questions about a clip's six keyframe tracks taken together and converts them to and
 * from JSON. The work goes through tracks(), whose order ties each track to its JSON key and its
 * value bound by index.
 */
#include "model/timeline/ClipAnimation.h"
#include "model/timeline/JsonRead.h"
#include "model/timeline/Limit.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {
// The order must match tracks(): a swapped entry would save one track under another's name and
// read it with the wrong bound.
constexpr const char* kTrackKeys[6] = {"centerX", "centerY", "width", "height", "rotation", "opacity"};

// What each track's key can hold, in field order.
constexpr double (*kTrackBounds[6])(double) = {withinHundredFrames, withinHundredFrames, sizeWithinHundredFrames,
                                                sizeWithinHundredFrames, withinOneTurn, withinUnit};
}

bool ClipAnimation::hasKeys() const {
    for (const auto* t : tracks())
        if (!t->empty()) return true;
    return false;
}

// Each time is compared with the times already kept, in track order, and sorted only at the end.
// With tolerance 0.1, keys at 1.0, 1.05 and 1.12 give 1.0 and 1.12: the last is too far from 1.0,
// and 1.05 was not kept. The comparison is strict, so a tolerance of 0 keeps even equal times.
std::vector<double> ClipAnimation::distinctKeyTimes(double tolerance) const {
    std::vector<double> times;
    for (const auto* t : tracks())
        for (const auto& k : t->keys) {
            bool near = std::any_of(times.begin(), times.end(),
                                    [&](double s) { return std::fabs(s - k.time) < tolerance; });
            if (!near) times.push_back(k.time);
        }
    std::sort(times.begin(), times.end());
    return times;
}

json::Json ClipAnimation::toJson() const {
    json::Json j = json::Json::object();
    auto ts = tracks();
    for (std::size_t i = 0; i < 6; ++i)
        j[kTrackKeys[i]] = ts[i]->toJson();
    return j;
}

ClipAnimation ClipAnimation::fromJson(const json::Json& j) {
    json::requireObject(j, "an animation");
    ClipAnimation a;
    auto ts = a.tracks();
    for (std::size_t i = 0; i < 6; ++i)
        *ts[i] = json::recordOr<KeyframeTrack>(j, kTrackKeys[i], KeyframeTrack{},
                                               [&](const json::Json& v) { return KeyframeTrack::fromJson(v, kTrackBounds[i]); });
    return a;
}

}  // namespace tavlen
