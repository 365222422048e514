/*
 * Turns keyframe commands into deferred edits and answers questions about the keys under the
 * playhead. An edit builder looks the clip up by id, works out the key time, tolerance or values
 * it needs, and returns a lambda that carries copies of them and applies them through
 * EditTiming::updateClip. The toggles choose between adding and removing from the state they are
 * given, so that choice is fixed before the edit runs. Keys are stored in the clip's source time
 * while the playhead is in timeline time, so each comparison with a key first goes through
 * EditTiming::keyTime, or converts the keys back as jumpTarget does.
 */
#include "model/edits/KeyframeEdits.h"

#include <algorithm>
#include <cmath>

namespace tavlen::KeyframeEdits {

namespace {

// Position and scale are each split over two tracks, so callers loop over the result instead of
// assuming one. The pointers lead into `a` and hold only while it stays in place. jumpTarget takes
// front(), so a property must map to at least one track.
std::vector<KeyframeTrack*> tracksOf(ClipAnimation& a, KeyframeProperty p) {
    switch (p) {
        case KeyframeProperty::position: return {&a.centerX, &a.centerY};
        case KeyframeProperty::scale: return {&a.width, &a.height};
        case KeyframeProperty::rotation: return {&a.rotation};
        case KeyframeProperty::opacity: return {&a.opacity};
    }
    return {};
}

// The const_cast only reuses the mapping above: nothing is written through the pointers, and they
// are handed out as const again.
std::vector<const KeyframeTrack*> tracksOf(const ClipAnimation& a, KeyframeProperty p) {
    std::vector<const KeyframeTrack*> out;
    for (KeyframeTrack* t : tracksOf(const_cast<ClipAnimation&>(a), p)) out.push_back(t);
    return out;
}

// The comparison is strict, so a key exactly one tolerance away does not count.
// removeKeyframesAtPlayhead deletes with the same test; the two must agree, or a toggle could find
// a key that its removal then leaves in place.
bool hasKeyNear(const KeyframeTrack& track, double at, double tolerance) {
    return std::any_of(track.keys.begin(), track.keys.end(),
                       [&](const Keyframe& k) { return std::fabs(k.time - at) < tolerance; });
}

// The placement (the stored one, else the one shown) takes the shown values of two of its
// fields: a centre or a size.
void takeShown(EditClip& clip, const ClipPlacement& shown, double ClipPlacement::*first,
               double ClipPlacement::*second) {
    // A clip without a stored placement gets the whole shown one, so its other two fields become
    // stored as well. A stored placement keeps its other two fields.
    ClipPlacement next = clip.placement.value_or(shown);
    next.*first = shown.*first;
    next.*second = shown.*second;
    clip.placement = next;
}

// Removal and reset finish with this, so a clip whose last key goes is left with no animation at
// all instead of one with empty tracks.
void clearIfEmpty(EditClip& clip) {
    if (clip.animation && !clip.animation->hasKeys()) clip.animation.reset();
}

}  // namespace

namespace {

// What an add or remove edit captures when it is built: the key time, the tolerance and
// the picture shown at the playhead.
struct KeyAtPlayhead {
    // In the clip's source time, the same scale as Keyframe::time.
    double k;
    // Compared with differences between key times, so it is on that scale too.
    double tol;
    ShownValues shown;
};

// None when the clip is not in the state. Whether the playhead lies on the clip is not checked
// here; the toggles do that before they call a builder.
std::optional<KeyAtPlayhead> keyAtPlayhead(const TimelineState& state, const platform::Uuid& clipID,
                                           const PlayheadContext& at) {
    const EditClip* c = state.clip(clipID);
    if (!c) return std::nullopt;
    return KeyAtPlayhead{EditTiming::keyTime(*c, at.time), EditTiming::keyTolerance(*c, state.frameRate),
                         shownAt(*c, at)};
}

}  // namespace

ShownValues shownAt(const EditClip& clip, const PlayheadContext& at) {
    ShownValues v;
    // The placement is asked for with the timeline time, whereas the rotation and opacity tracks
    // below are read with the key time.
    v.placement = clip.placementAt(at.time, at.canvasWidth, at.canvasHeight);
    const double k = EditTiming::keyTime(clip, at.time);
    // The static values come first and stay when the clip has no animation or a track yields no
    // value.
    v.rotation = clip.rotationDegrees;
    v.opacity = clip.opacity;
    if (clip.animation) {
        if (auto r = clip.animation->rotation.value(k)) v.rotation = *r;
        // Only a keyed opacity is limited here: a track value of 1.2 is shown as 1, while a static
        // opacity passes through as stored.
        if (auto o = clip.animation->opacity.value(k)) v.opacity = std::clamp(*o, 0.0, 1.0);
    }
    return v;
}

bool hasKeyframes(const EditClip& clip, KeyframeProperty property) {
    if (!clip.animation) return false;
    // One keyed track of a pair is enough: a clip with keys for its width alone counts as keyed
    // for scale.
    for (const KeyframeTrack* t : tracksOf(*clip.animation, property))
        if (!t->empty()) return true;
    return false;
}

bool hasKeyframes(const TimelineState& state, const EditClip& clip, KeyframeProperty property) {
    const EditClip* current = state.clip(clip.id);
    // A copy that lags behind the state still gets the current answer; the passed clip itself is
    // only read when its id is not found.
    return hasKeyframes(current ? *current : clip, property);
}

bool hasKeyframeAtPlayhead(const TimelineState& state, const platform::Uuid& clipID, KeyframeProperty property,
                           double playhead) {
    const EditClip* c = state.clip(clipID);
    if (!c || !c->animation) return false;
    const double k = EditTiming::keyTime(*c, playhead);
    const double tol = EditTiming::keyTolerance(*c, state.frameRate);
    for (const KeyframeTrack* t : tracksOf(*c->animation, property))
        if (hasKeyNear(*t, k, tol)) return true;
    return false;
}

std::optional<StateEdit> addKeyframesAtPlayhead(const TimelineState& state, const platform::Uuid& clipID,
                                                const std::vector<KeyframeProperty>& properties,
                                                const PlayheadContext& at) {
    const auto key = keyAtPlayhead(state, clipID, at);
    if (!key) return std::nullopt;
    // Plain names, not a structured binding: clang 14 cannot capture a binding in a lambda.
    const double k = key->k;
    const double tol = key->tol;
    const ShownValues shown = key->shown;
    // The captures are copies, including the id and the property list that came in by reference,
    // because the edit may run after the caller's objects are gone.
    return StateEdit([=](TimelineState& s) {
        EditTiming::updateClip(s, clipID, [&](EditClip& clip) {
            // The keys are written to a copy, which starts empty for a clip without animation, and
            // the whole copy is put back after the loop.
            ClipAnimation a = clip.animation.value_or(ClipAnimation{});
            for (KeyframeProperty p : properties) switch (p) {
                    // Both tracks of a pair get their key at the same time, so the centre or the
                    // size is pinned as a whole.
                    case KeyframeProperty::position:
                        EditTiming::writeKey(a.centerX, k, shown.placement.centerX, tol);
                        EditTiming::writeKey(a.centerY, k, shown.placement.centerY, tol);
                        break;
                    case KeyframeProperty::scale:
                        EditTiming::writeKey(a.width, k, shown.placement.width, tol);
                        EditTiming::writeKey(a.height, k, shown.placement.height, tol);
                        break;
                    case KeyframeProperty::rotation: EditTiming::writeKey(a.rotation, k, shown.rotation, tol); break;
                    case KeyframeProperty::opacity: EditTiming::writeKey(a.opacity, k, shown.opacity, tol); break;
                }
            clip.animation = std::move(a);
        });
    });
}

std::optional<StateEdit> removeKeyframesAtPlayhead(const TimelineState& state, const platform::Uuid& clipID,
                                                   const std::vector<KeyframeProperty>& properties,
                                                   const PlayheadContext& at) {
    const auto key = keyAtPlayhead(state, clipID, at);
    if (!key) return std::nullopt;
    // Plain names, not a structured binding: clang 14 cannot capture a binding in a lambda.
    const double k = key->k;
    const double tol = key->tol;
    const ShownValues shown = key->shown;
    return StateEdit([=](TimelineState& s) {
        EditTiming::updateClip(s, clipID, [&](EditClip& clip) {
            // Checked again because the clip is looked up when the edit runs and may no longer
            // have the animation it had when the edit was built.
            if (!clip.animation) return;
            ClipAnimation& a = clip.animation.edit();
            for (KeyframeProperty p : properties) {
                // With k = 2 and a tolerance of 0.02, keys at 1.99 and 2.01 both go and one at
                // 2.05 stays.
                for (KeyframeTrack* t : tracksOf(a, p))
                    std::erase_if(t->keys, [&](const Keyframe& key) { return std::fabs(key.time - k) < tol; });
                // Once a property has no keys left its static value takes what the playhead
                // showed, so the picture there does not jump.
                switch (p) {
                    // A property that had no keys to begin with also passes the empty test. Its
                    // shown rotation or opacity was then read from the static value, so the
                    // assignment puts back what the clip held when the edit was built.
                    case KeyframeProperty::rotation:
                        if (a.rotation.empty()) clip.rotationDegrees = shown.rotation;
                        break;
                    case KeyframeProperty::opacity:
                        if (a.opacity.empty()) clip.opacity = shown.opacity;
                        break;
                    case KeyframeProperty::scale:
                        // Both tracks must be empty: while either still has keys, the stored
                        // placement is left alone.
                        if (a.width.empty() && a.height.empty())
                            takeShown(clip, shown.placement, &ClipPlacement::width, &ClipPlacement::height);
                        break;
                    case KeyframeProperty::position:
                        if (a.centerX.empty() && a.centerY.empty())
                            takeShown(clip, shown.placement, &ClipPlacement::centerX, &ClipPlacement::centerY);
                        break;
                }
            }
            // Must stay after the loop, since it may destroy the animation that `a` refers to.
            clearIfEmpty(clip);
        });
    });
}

std::optional<StateEdit> toggleKeyframe(const TimelineState& state, const platform::Uuid& clipID,
                                        KeyframeProperty property, const PlayheadContext& at) {
    const EditClip* c = state.clip(clipID);
    // The add and remove builders accept a playhead off the clip, so this is where it is refused.
    if (!c || !EditTiming::isPlayheadOnClip(*c, at.time)) return std::nullopt;
    if (hasKeyframeAtPlayhead(state, clipID, property, at.time))
        return removeKeyframesAtPlayhead(state, clipID, {property}, at);
    return addKeyframesAtPlayhead(state, clipID, {property}, at);
}

std::optional<StateEdit> toggleKeyframes(const TimelineState& state, const platform::Uuid& clipID,
                                         const PlayheadContext& at) {
    const EditClip* c = state.clip(clipID);
    if (!c || !EditTiming::isPlayheadOnClip(*c, at.time)) return std::nullopt;
    const std::vector<KeyframeProperty> all(kAllKeyframeProperties.begin(), kAllKeyframeProperties.end());
    // With only an opacity key at the playhead, the first press removes that key; the next finds
    // none and adds keys for all four properties.
    const bool any = std::any_of(all.begin(), all.end(),
                                 [&](KeyframeProperty p) { return hasKeyframeAtPlayhead(state, clipID, p, at.time); });
    return any ? removeKeyframesAtPlayhead(state, clipID, all, at) : addKeyframesAtPlayhead(state, clipID, all, at);
}

std::optional<StateEdit> resetKeyframes(const TimelineState& state, const platform::Uuid& clipID,
                                        KeyframeProperty property, const PlayheadContext& at) {
    const EditClip* c = state.clip(clipID);
    if (!c) return std::nullopt;
    // Worked out now from the canvas size in `at`, so the edit needs no canvas when it runs. The
    // time in `at` plays no part in a reset.
    const ClipPlacement fitted = c->fittedPlacement(at.canvasWidth, at.canvasHeight);
    return StateEdit([=](TimelineState& s) {
        EditTiming::updateClip(s, clipID, [&](EditClip& clip) {
            ClipAnimation a = clip.animation.value_or(ClipAnimation{});
            for (KeyframeTrack* t : tracksOf(a, property)) t->keys.clear();
            switch (property) {
                case KeyframeProperty::position:
                    // A clip with no stored placement stays without one. Otherwise only the centre
                    // is changed, so resetting the position keeps a custom size, and the scale
                    // case likewise keeps the centre.
                    if (clip.placement) {
                        clip.placement->centerX = fitted.centerX;
                        clip.placement->centerY = fitted.centerY;
                    }
                    break;
                case KeyframeProperty::scale:
                    if (clip.placement) {
                        clip.placement->width = fitted.width;
                        clip.placement->height = fitted.height;
                    }
                    break;
                case KeyframeProperty::rotation: clip.rotationDegrees = 0; break;
                case KeyframeProperty::opacity: clip.opacity = 1; break;
            }
            // The emptied tracks must be put back first, because clearIfEmpty looks at the clip's
            // own animation. It also drops the empty one made above for a clip that had none.
            clip.animation = std::move(a);
            clearIfEmpty(clip);
        });
    });
}

std::optional<KeyframeEasing> easingAtPlayhead(const TimelineState& state, const platform::Uuid& clipID,
                                               double playhead) {
    const EditClip* c = state.clip(clipID);
    if (!c || !c->animation) return std::nullopt;
    const double k = EditTiming::keyTime(*c, playhead);
    for (const KeyframeTrack* t : c->animation->tracks())
        if (t->keys.size() >= 2) return t->keys[t->segmentIndex(k)].easing;
    return std::nullopt;
}

std::optional<StateEdit> setEasingAtPlayhead(const TimelineState& state, KeyframeEasing easing,
                                             const platform::Uuid& clipID, double playhead) {
    const EditClip* c = state.clip(clipID);
    if (!c || !c->animation) return std::nullopt;
    const auto tracks = c->animation->tracks();
    // Without a segment in any track there is no easing to set, so no edit is offered.
    if (std::none_of(tracks.begin(), tracks.end(), [](const KeyframeTrack* t) { return t->keys.size() >= 2; }))
        return std::nullopt;
    const double k = EditTiming::keyTime(*c, playhead);
    return StateEdit([=](TimelineState& s) {
        EditTiming::updateClip(s, clipID, [&](EditClip& clip) {
            if (!clip.animation) return;
            // The tracks are fetched anew from the clip being edited; `tracks` above points into
            // the state that was read when the edit was built.
            for (KeyframeTrack* t : clip.animation.edit().tracks()) t->setEasing(easing, k);
        });
    });
}

// Gathers the key times in source time, converts them to timeline time, drops those outside the
// clip, sorts the rest and takes the nearest one beyond the playhead in the wanted direction.
std::optional<double> jumpTarget(const TimelineState& state, const platform::Uuid& clipID,
                                 std::optional<KeyframeProperty> property, bool forward, double playhead) {
    const EditClip* c = state.clip(clipID);
    if (!c || !c->animation) return std::nullopt;
    const ClipAnimation& a = *c->animation;
    const double tol = EditTiming::keyTolerance(*c, state.frameRate);
    std::vector<double> sourceTimes;
    if (!property) {
        sourceTimes = a.distinctKeyTimes(tol);
    } else {
        const auto tracks = tracksOf(a, *property);
        for (const Keyframe& k : tracks.front()->keys) sourceTimes.push_back(k.time);
        // Keys of the second track that lie within the tolerance of a time already taken are left
        // out, so a centre keyed in both directions at once makes one stop, not two. The time from
        // the first track is the one kept.
        for (std::size_t i = 1; i < tracks.size(); ++i)
            for (const Keyframe& k : tracks[i]->keys)
                if (std::none_of(sourceTimes.begin(), sourceTimes.end(),
                                 [&](double taken) { return std::fabs(taken - k.time) < tol; }))
                    sourceTimes.push_back(k.time);
    }
    // The extra 1 ms keeps keys at the clip's very edges from being lost to rounding. Keys further
    // out, in trimmed-off source, are not jump targets.
    const double lo = c->timelineStart - 0.001, hi = c->timelineEnd() + 0.001;
    std::vector<double> times;
    for (double s : sourceTimes) {
        // For a clip at 10 s on the timeline with source start 4 and speed 2, a key at source time
        // 6 lands at 10 + (6 - 4) / 2 = 11.
        const double t = c->timelineStart + (s - c->sourceStart) / c->speed;
        if (t >= lo && t <= hi) times.push_back(t);
    }
    // Needed because the second track's times were appended after the first's, and both searches
    // below take the first match they meet.
    std::sort(times.begin(), times.end());
    // Keys within this margin of the playhead are skipped; otherwise a jump made while parked on a
    // key could return that same key. With a margin of 0.02 and the playhead at 11, a key at 11.01
    // is passed over and one at 11.5 is found.
    const double h = state.frameRate.halfFrameTolerance();
    std::optional<double> found;
    if (forward) {
        auto it = std::find_if(times.begin(), times.end(), [&](double t) { return t > playhead + h; });
        if (it != times.end()) found = *it;
    } else {
        // Walking from the back makes the first match the latest key before the playhead.
        auto it = std::find_if(times.rbegin(), times.rend(), [&](double t) { return t < playhead - h; });
        if (it != times.rend()) found = *it;
    }
    if (!found) return std::nullopt;
    // The inner max keeps the upper limit from falling below 0, which std::clamp requires. The
    // clamp also takes back the 1 ms allowed at the clip's edges.
    return std::clamp(*found, 0.0, std::max(state.duration(), 0.0));
}

}  // namespace tavlen::KeyframeEdits
