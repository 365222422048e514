/*
 * Converts a clip's placement, its centre and size, to and from JSON and repairs non-finite
 * values. All three jobs go through one field table, so a key, default or bound is changed in a
 * single place.
 */
#include "model/timeline/ClipPlacement.h"
#include "model/timeline/JsonRead.h"
#include "core/coding/SavedBounds.h"

namespace tavlen {

namespace {

// The defaults, centre 0.5 and size 1, describe a clip that fills the frame. Sizes have their own
// bound, separate from the one for positions.
const auto& clipPlacementFields() {
    using R = ClipPlacement;
    using coding::field;
    // Read as far as a key of the clip's animation may reach.
    static const auto t = coding::table(field("centerX", &R::centerX, 0.5).clampedBy(withinHundredFrames),
                                        field("centerY", &R::centerY, 0.5).clampedBy(withinHundredFrames),
                                        field("width", &R::width, 1.0).clampedBy(sizeWithinHundredFrames),
                                        field("height", &R::height, 1.0).clampedBy(sizeWithinHundredFrames));
    return t;
}

}  // namespace

json::Json ClipPlacement::toJson() const { return coding::writeRecord(*this, clipPlacementFields()); }

ClipPlacement ClipPlacement::fromJson(const json::Json& j) { return json::readRecord<ClipPlacement>(j, clipPlacementFields(), "a placement"); }

bool repairNonFinite(ClipPlacement& value) { return coding::repairFields(value, clipPlacementFields()); }

}  // namespace tavlen
