/*
 * Evaluates, cuts, rescales and saves the keys of one animated property. Lookups rely on the keys
 * being in time order, so the constructor, the JSON reader and the edits that can disturb that
 * order sort again. Between two keys the earlier one's easing shapes the change; outside the keys
 * the nearest end value holds. One field table per record serves writing, reading and repair
 * alike.
 */
#include "model/timeline/KeyframeTrack.h"
#include "model/timeline/JsonRead.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlen {

namespace {

const auto& keyframeFields() {
    using R = Keyframe;
    using coding::field;
    using coding::Write;
    // A key's time is kept as saved, before 0 too (keys before the source's start still shape
    // its first segment); only a damaged one past the bound is brought back within it, so
    // it stays the first or last key.
    static const auto t = coding::table(
        field("time", &R::time).clampedBy(TimeLimit::clamped), field("value", &R::value),
        field("easing", &R::easing, KeyframeEasing::linear).writtenWhen(Write::whenNotDefault));
    return t;
}

// The keys are always written, an empty track as an empty list.
const auto& trackFields() {
    using coding::field;
    static const auto t = coding::table(field("keys", &KeyframeTrack::keys));
    return t;
}

}  // namespace

json::Json Keyframe::toJson() const { return coding::writeRecord(*this, keyframeFields()); }

Keyframe Keyframe::fromJson(const json::Json& j) { return json::readRecord<Keyframe>(j, keyframeFields(), "a keyframe"); }

bool repairNonFinite(Keyframe& key) { return coding::repairFields(key, keyframeFields()); }

KeyframeTrack::KeyframeTrack(std::vector<Keyframe> k) : keys(std::move(k)) { sortKeys(); }

// The sort is stable because the order of keys at one time carries meaning: the first ends the
// segment before them and the last starts the segment after.
void KeyframeTrack::sortKeys() {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

// Uses the first segment that ends at or after t, so at a shared time the earlier key wins. With
// keys 0, 1, 1, 2 holding 0, 10, 20, 30, t = 1 gives 10 and any later t starts from 20.
std::optional<double> KeyframeTrack::value(double t) const {
    const std::size_t n = keys.size();
    if (n == 0) return std::nullopt;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Keyframe& a = keys[i];
        const Keyframe& b = keys[i + 1];
        if (!(t <= b.time)) continue;
        const double span = b.time - a.time;
        // Keys this close count as a step; dividing by their span could blow up.
        if (span <= 0.0001) return b.value;
        if (a.easing == KeyframeEasing::linear) return a.value + (t - a.time) * (b.value - a.value) / span;
        return a.value + (b.value - a.value) * apply(a.easing, (t - a.time) / span);
    }
    return keys.back().value;  // NaN time finds no segment
}

// Keeps the keys within tol of the window and adds a key at an edge where the track ran on beyond
// it and no kept key lies near. Linear keys 0 to 0 and 10 to 100, trimmed to 2 ... 6, become 2 to
// 20 and 6 to 60. An empty track or a reversed window comes back unchanged.
KeyframeTrack KeyframeTrack::trimmed(double start, double end, double tol) const {
    if (keys.empty() || start > end) return *this;
    KeyframeTrack out;
    for (const auto& k : keys)
        if (start - tol <= k.time && k.time <= end + tol) out.keys.push_back(k);

    if (keys.front().time < start - tol &&
        (out.keys.empty() || std::fabs(out.keys.front().time - start) >= tol)) {
        // The new first key takes the easing of the last key before the window, whose segment it
        // cuts into.
        KeyframeEasing easing = KeyframeEasing::linear;
        for (const auto& k : keys)
            if (k.time < start) easing = k.easing;
        out.keys.insert(out.keys.begin(), Keyframe{start, *value(start), easing});
    }
    // Tested after the start key is in, so a window narrower than tol with no keys of its own gets
    // one key, not two. No segment follows the end key, hence linear.
    if (keys.back().time > end + tol && (out.keys.empty() || std::fabs(out.keys.back().time - end) >= tol))
        out.keys.push_back(Keyframe{end, *value(end), KeyframeEasing::linear});
    out.sortKeys();
    return out;
}

// Maps times from a ... b onto c ... d, keys outside the range included: with 0 ... 10 onto 5 ...
// 25, a key at 3 lands on 5 + 20 * 3 / 10 = 11. A range too short or reversed puts every key at c.
KeyframeTrack KeyframeTrack::remapped(double a, double b, double c, double d) const {
    KeyframeTrack out = *this;
    const double span = b - a;
    for (auto& k : out.keys) k.time = span > 0.0001 ? c + (d - c) * (k.time - a) / span : c;
    // A target with d below c reverses the times, so the order must be restored.
    out.sortKeys();
    return out;
}

std::size_t KeyframeTrack::segmentIndex(double at) const {
    const std::size_t n = keys.size();
    if (n < 2) return 0;
    std::size_t index = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (keys[i].time <= at) index = i;
    // The last key starts no segment: with keys 0, 1, 2, a time of 5 finds index 2 and gives 1.
    // Callers need two keys for the index to name a segment.
    return std::min(index, n - 2);
}

void KeyframeTrack::setEasing(KeyframeEasing easing, double at) {
    if (keys.size() < 2) return;
    keys[segmentIndex(at)].easing = easing;
}

// A lower bound for the curve, not its exact minimum. Only falling overshoot and spring segments
// go below their keys, by about 0.1 and 0.21 of the drop, so a quarter covers both: a fall from
// 100 to 20 counts as 20 - 0.25 * 80 = 0.
std::optional<double> KeyframeTrack::lowestValue() const {
    if (keys.empty()) return std::nullopt;
    double lowest = std::numeric_limits<double>::infinity();
    for (const auto& k : keys) lowest = std::min(lowest, k.value);
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const Keyframe& a = keys[i];
        const Keyframe& b = keys[i + 1];
        if ((a.easing == KeyframeEasing::overshoot || a.easing == KeyframeEasing::spring) && b.value < a.value)
            lowest = std::min(lowest, b.value - 0.25 * (a.value - b.value));
    }
    return lowest;
}

// One delta for all keys keeps their order, so no sort is needed.
void KeyframeTrack::shift(double delta) {
    for (auto& k : keys) k.time += delta;
}

json::Json KeyframeTrack::toJson() const { return coding::writeRecord(*this, trackFields()); }

KeyframeTrack KeyframeTrack::fromJson(const json::Json& j) { return fromJson(j, nullptr); }

KeyframeTrack KeyframeTrack::fromJson(const json::Json& j, double (*bound)(double)) {
    KeyframeTrack t = json::readRecord<KeyframeTrack>(j, trackFields(), "a keyframe track");
    // Bounded before sorting, so a noted key keeps the index it was saved at.
    if (bound) {
        for (std::size_t i = 0; i < t.keys.size(); ++i) {
            const double saved = t.keys[i].value;
            t.keys[i].value = bound(saved);
            const coding::ReadAdjustments::Step step("keys", i);
            coding::ReadAdjustments::note("value", saved, t.keys[i].value);
        }
    }
    t.sortKeys();
    return t;
}

bool repairNonFinite(KeyframeTrack& track) { return coding::repairFields(track, trackFields()); }

}  // namespace tavlen
