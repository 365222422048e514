/*
 * Turns raw transform input into clamped values, and those into functions that change a timeline
 * state later. The builders look the clip up in the given state, choose between a key at the
 * playhead and the static field, and capture that choice by value, so the result holds no pointer
 * into the state. When it runs, updateClip searches by id again and does nothing if the clip has
 * gone. The typed edit and the drag step share placementKeyframeEdit and differ in their static
 * fallback, while rotation and opacity share keyedValueEdit.
 */
#include "model/edits/ClipTransformEdits.h"

#include "model/timeline/Limit.h"

#include <algorithm>
#include <cmath>

namespace tavlen::ClipTransformEdits {

using EditTiming::updateClip;

// Only NaN is swapped for a default, before limit compares it; an infinity goes on to limit like a
// very large number.
ClipPlacement clampedPlacement(double centerX, double centerY, double width, double height) {
    return {limit(std::isnan(centerX) ? 0.5 : centerX, 0, 1), limit(std::isnan(centerY) ? 0.5 : centerY, 0, 1),
            limit(std::isnan(width) ? 1.0 : width, 0.02, 4), limit(std::isnan(height) ? 1.0 : height, 0.02, 4)};
}

// Degrees are limited, not wrapped: 400 becomes 360, not 40. A tiny turn such as -0.005 snaps to
// exactly 0.
double clampedRotation(double degrees) {
    if (!std::isfinite(degrees)) return 0;
    const double r = limit(degrees, -360, 360);
    return std::fabs(r) < 0.01 ? 0 : r;
}

// The finite test comes first, so even negative infinity gives 1, not the lower bound 0.
double clampedOpacity(double value) {
    if (!std::isfinite(value)) return 1;
    return limit(value, 0, 1);
}

std::optional<ClipCrop> meaningfulCrop(const std::optional<ClipCrop>& crop) {
    if (!crop || !crop->isActive()) return std::nullopt;
    return crop;
}

std::optional<ClipPlacement> ignoringSubpixel(const ClipPlacement& p, const ClipPlacement& ref, double W, double H) {
    // Half a pixel as a share of the canvas: 1920 wide gives about 0.00026. The floor of 1
    // prevents a division by zero, and a zero-sized canvas then gets a tolerance of 0.5.
    const double dx = 0.5 / std::max(W, 1.0), dy = 0.5 / std::max(H, 1.0);
    const bool same = std::fabs(p.centerX - ref.centerX) < dx && std::fabs(p.width - ref.width) < dx &&
                      std::fabs(p.centerY - ref.centerY) < dy && std::fabs(p.height - ref.height) < dy;
    if (same) return std::nullopt;
    return p;
}

std::optional<ClipEdit> placementKeyframeEdit(const TimelineState& state, const platform::Uuid& clipID,
                                              const ClipPlacement& p, double playhead) {
    const EditClip* c = state.clip(clipID);
    if (!c) return std::nullopt;
    // Position and scale are tested apart because a clip may key just one of them; the function
    // built below then writes keys for that half and stores the static placement for the other.
    const bool position = KeyframeEdits::hasKeyframes(*c, KeyframeProperty::position);
    const bool scale = KeyframeEdits::hasKeyframes(*c, KeyframeProperty::scale);
    if (!position && !scale) return std::nullopt;
    if (!EditTiming::isPlayheadOnClip(*c, playhead)) return std::nullopt;
    // Key time and tolerance are fixed here from the clip as it stands now. If its start or speed
    // changes before the function runs, the key still lands at this source time.
    const double k = EditTiming::keyTime(*c, playhead);
    const double tol = EditTiming::keyTolerance(*c, state.frameRate);
    // The copy capture also copies p, which came in by reference. Keep c and state out of this
    // body: captured here, the pointer could dangle by the time it runs.
    return ClipEdit([=](EditClip& clip) {
        // Edits a copy and stores it whole, so a clip without an animation by then gets a fresh
        // one.
        ClipAnimation a = clip.animation.value_or(ClipAnimation{});
        if (position) {
            EditTiming::writeKey(a.centerX, k, p.centerX, tol);
            EditTiming::writeKey(a.centerY, k, p.centerY, tol);
        }
        if (scale) {
            EditTiming::writeKey(a.width, k, p.width, tol);
            EditTiming::writeKey(a.height, k, p.height, tol);
        }
        clip.animation = std::move(a);
        // The unkeyed half of the placement still comes from the static value.
        if (!(position && scale)) clip.placement = p;
    });
}

std::optional<StateEdit> placementEdit(const TimelineState& state, const platform::Uuid& clipID, double centerX,
                                       double centerY, double width, double height, const PlayheadContext& at) {
    const EditClip* c = state.clip(clipID);
    if (!c) return std::nullopt;
    const ClipPlacement p = clampedPlacement(centerX, centerY, width, height);
    // The keyed branch returns before the sub-pixel rule, so a key is written even where its
    // values match the fitted default.
    if (auto keyed = placementKeyframeEdit(state, clipID, p, at.time))
        return StateEdit([clipID, edit = *keyed](TimelineState& s) { updateClip(s, clipID, edit); });
    const ClipPlacement fitted = c->fittedPlacement(at.canvasWidth, at.canvasHeight);
    // An empty result is stored too and clears the static placement. On a 1920-wide canvas, a
    // centerX of 0.5002 against a fitted 0.5 is within tolerance; if the other three values are as
    // well, the clip ends up with no placement of its own.
    const std::optional<ClipPlacement> result = ignoringSubpixel(p, fitted, at.canvasWidth, at.canvasHeight);
    return StateEdit([clipID, result](TimelineState& s) { setPlacement(s, result, clipID); });
}

namespace {

// Rotation and opacity share one rule: a key at the playhead when the property is keyed
// and the playhead lies on the clip, else the static field.
std::optional<StateEdit> keyedValueEdit(const TimelineState& state, const platform::Uuid& clipID,
                                        KeyframeProperty property, double value, double playhead) {
    const EditClip* c = state.clip(clipID);
    if (!c) return std::nullopt;
    // Whatever is not rotation is handled as opacity below, so a caller passing a third property
    // would write to the wrong field.
    const bool rotation = property == KeyframeProperty::rotation;
    // Both conditions must hold. With keys present but the playhead off the clip, the static field
    // is written and the keys stay untouched.
    if (KeyframeEdits::hasKeyframes(*c, property) && EditTiming::isPlayheadOnClip(*c, playhead)) {
        const double k = EditTiming::keyTime(*c, playhead);
        const double tol = EditTiming::keyTolerance(*c, state.frameRate);
        return StateEdit([=](TimelineState& s) {
            // Capturing by reference works here because updateClip calls the function before it
            // returns; the outer function outlives this call and therefore copies.
            updateClip(s, clipID, [&](EditClip& clip) {
                ClipAnimation a = clip.animation.value_or(ClipAnimation{});
                EditTiming::writeKey(rotation ? a.rotation : a.opacity, k, value, tol);
                clip.animation = std::move(a);
            });
        });
    }
    return StateEdit([=](TimelineState& s) {
        // The conditional yields the field itself, so the assignment needs both fields to have the
        // same type.
        updateClip(s, clipID, [&](EditClip& clip) { (rotation ? clip.rotationDegrees : clip.opacity) = value; });
    });
}

}  // namespace

std::optional<StateEdit> rotationEdit(const TimelineState& state, const platform::Uuid& clipID, double degrees,
                                      double playhead) {
    return keyedValueEdit(state, clipID, KeyframeProperty::rotation, clampedRotation(degrees), playhead);
}

std::optional<StateEdit> opacityEdit(const TimelineState& state, const platform::Uuid& clipID, double value,
                                     double playhead) {
    return keyedValueEdit(state, clipID, KeyframeProperty::opacity, clampedOpacity(value), playhead);
}

// Unlike placementEdit this returns a function even for an unknown clip; that function then
// changes nothing, because updateClip finds no such id.
StateEdit livePlacementChange(const TimelineState& state, const platform::Uuid& clipID, double centerX, double centerY,
                              double width, double height, double playhead) {
    const ClipPlacement p = clampedPlacement(centerX, centerY, width, height);
    if (auto keyed = placementKeyframeEdit(state, clipID, p, playhead))
        return [clipID, edit = *keyed](TimelineState& s) { updateClip(s, clipID, edit); };
    return [clipID, p](TimelineState& s) { setPlacement(s, p, clipID); };
}

// The crop is reduced when the function is built, so an inactive crop arrives as none and clears
// the one stored on the clip.
StateEdit liveCropChange(const platform::Uuid& clipID, const std::optional<ClipCrop>& crop) {
    return [clipID, c = meaningfulCrop(crop)](TimelineState& s) { setCrop(s, c, clipID); };
}

void setPlacement(TimelineState& state, const std::optional<ClipPlacement>& placement, const platform::Uuid& clipID) {
    updateClip(state, clipID, [&](EditClip& c) { c.placement = placement; });
}

void setCrop(TimelineState& state, const std::optional<ClipCrop>& crop, const platform::Uuid& clipID) {
    updateClip(state, clipID, [&](EditClip& c) { c.crop = crop; });
}

// An empty optional means leave that axis alone, which differs from false: (true, none) flips
// horizontally and keeps the vertical flip as it was.
void setFlips(TimelineState& state, std::optional<bool> horizontal, std::optional<bool> vertical,
              const platform::Uuid& clipID) {
    updateClip(state, clipID, [&](EditClip& c) {
        if (horizontal) c.flippedHorizontally = *horizontal;
        if (vertical) c.flippedVertically = *vertical;
    });
}

void resetTransform(TimelineState& state, const platform::Uuid& clipID) {
    // The animation goes together with the static values; left in place, its keys would remain on
    // a clip whose transform is meant to be back at the defaults.
    updateClip(state, clipID, [&](EditClip& c) {
        c.placement.reset();
        c.rotationDegrees = 0;
        c.opacity = 1;
        c.flippedHorizontally = c.flippedVertically = false;
        c.crop.reset();
        c.animation.reset();
    });
}

}  // namespace tavlen::ClipTransformEdits
