#pragma once
// How one clip sits on the canvas: placement, rotation, opacity, crop and flips, and their
// reset. Placement, rotation and opacity are keyframe-aware: when the clip already keys the
// property and the playhead lies on it, the edit writes a key at the playhead instead of
// the static value. Builders clamp the raw values, decide at build time and find the clip
// by id when the edit runs.

#include "model/edits/KeyframeEdits.h"

#include <optional>

namespace tavlen::ClipTransformEdits {

// Centres within 0...1, sizes within 0.02...4 (NaN: the canvas centre and full size).
ClipPlacement clampedPlacement(double centerX, double centerY, double width, double height);
// Not finite: 0; within -360...360; a magnitude below 0.01 becomes 0.
double clampedRotation(double degrees);
// Not finite: 1; within 0...1.
double clampedOpacity(double value);
// A crop with no inset above 1e-12 is no crop.
std::optional<ClipCrop> meaningfulCrop(const std::optional<ClipCrop>& crop);

// None when the placement lies within half a render pixel of the reference in every value
// (the fitted default then holds), else the placement.
std::optional<ClipPlacement> ignoringSubpixel(const ClipPlacement& placement, const ClipPlacement& reference,
                                              double renderWidth, double renderHeight);

// The keyframe form of a placement edit (values already clamped): none when neither
// position nor scale is keyed or the playhead is off the clip.
std::optional<ClipEdit> placementKeyframeEdit(const TimelineState& state, const platform::Uuid& clipID,
                                              const ClipPlacement& placement, double playhead);
// A typed placement: keys when keyed, else the static placement with the sub-pixel rule.
std::optional<StateEdit> placementEdit(const TimelineState& state, const platform::Uuid& clipID, double centerX,
                                       double centerY, double width, double height, const PlayheadContext& at);
std::optional<StateEdit> rotationEdit(const TimelineState& state, const platform::Uuid& clipID, double degrees,
                                      double playhead);
std::optional<StateEdit> opacityEdit(const TimelineState& state, const platform::Uuid& clipID, double value,
                                     double playhead);
// The change of one step of a canvas drag: keys when keyed, else the static placement as
// given (no sub-pixel rule during a gesture).
StateEdit livePlacementChange(const TimelineState& state, const platform::Uuid& clipID, double centerX, double centerY,
                              double width, double height, double playhead);
StateEdit liveCropChange(const platform::Uuid& clipID, const std::optional<ClipCrop>& crop);

void setPlacement(TimelineState& state, const std::optional<ClipPlacement>& placement, const platform::Uuid& clipID);
void setCrop(TimelineState& state, const std::optional<ClipCrop>& crop, const platform::Uuid& clipID);
void setFlips(TimelineState& state, std::optional<bool> horizontal, std::optional<bool> vertical,
              const platform::Uuid& clipID);
// Placement, rotation, opacity, flips, crop and animation back to their defaults; presets,
// markers and every other field stay.
void resetTransform(TimelineState& state, const platform::Uuid& clipID);

}  // namespace tavlen::ClipTransformEdits
