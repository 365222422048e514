/*
 * Limits the numbers that commands bring in, fills in a new shape and keeps the selection
 * consistent. Most choices follow one pattern: choosing something clears the whole selection
 * before setting its own part, while choosing nothing clears that part alone. chooseFilter leaves
 * the single-look case to EditSelection::selectFilter.
 */
#include "model/edits/ProjectCommandRules.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace ProjectCommandRules {

double clampedVolume(double value) {
    // Tested before the limits, so positive infinity gives 1 and not the maximum of 2.
    if (!std::isfinite(value)) return 1;
    if (value <= 0) return 0;
    if (value > 2) return 2;
    return value;
}

ShapeAnnotation newShape(ShapeKind kind, double playhead) {
    ShapeAnnotation s;
    s.id = platform::Uuid::random();
    s.kind = kind;
    s.timelineStart = playhead;
    s.duration = 3;
    s.color = SubtitleColor::yellow;
    s.lineWidth = 6;
    s.centerX = 0.5;
    s.centerY = 0.5;
    switch (kind) {
        case ShapeKind::line: s.width = 0.3; s.height = 0; break;
        case ShapeKind::square:
        case ShapeKind::circle:
        case ShapeKind::arc: s.width = 0.2; s.height = 0.2; break;
        // Kinds not named above get this size, and so does one newly added to the enum, without
        // any warning.
        default: s.width = 0.3; s.height = 0.22; break;
    }
    s.rotationDegrees = 0;
    s.arcSweep = 270;
    s.isHidden = false;
    s.isFilled = false;
    s.coverAmount = kind == ShapeKind::mosaic ? 22 : 28;
    s.markers.clear();
    s.animation = ShapeAnimation{};
    s.animation.entrance = ShapeAnimationKind::none;
    s.animation.exit = ShapeAnimationKind::none;
    s.animation.entranceDuration = 0.6;
    s.animation.exitDuration = 0.6;
    return s;
}

std::optional<double> clampedRowHeight(double height, TrackRowKind kind) {
    // std::clamp would hand NaN straight back, so it is turned away first.
    if (kind == TrackRowKind::other || !std::isfinite(height)) return std::nullopt;
    // A height of 10 becomes 28 on a video row and 20 on the others.
    const double low = kind == TrackRowKind::video ? 28 : 20;
    return std::clamp(height, low, 200.0);
}

std::optional<double> clampedPixelsPerSecond(double value) {
    // Gives none where clampedVolume gives a default, so the caller decides what happens to a
    // value that is not finite.
    if (!std::isfinite(value)) return std::nullopt;
    return std::clamp(value, 4.0, 4800.0);
}

}  // namespace ProjectCommandRules

namespace SelectionRules {

namespace {
void choose(EditSelection& selection, std::set<platform::Uuid> EditSelection::*kind,
            const std::set<platform::Uuid>& ids) {
    // An empty set must not reach clear() below, which would also drop the selected items of other
    // kinds.
    if (ids.empty()) {
        (selection.*kind).clear();
        return;
    }
    // `ids` must not refer to a set inside `selection`: it would be emptied here before it is
    // copied.
    clear(selection);
    selection.*kind = ids;
}
}  // namespace

void clear(EditSelection& selection) { selection = EditSelection{}; }
void chooseClips(EditSelection& s, const std::set<platform::Uuid>& ids) { choose(s, &EditSelection::clipIDs, ids); }
void chooseShapes(EditSelection& s, const std::set<platform::Uuid>& ids) { choose(s, &EditSelection::shapeIDs, ids); }
void chooseTexts(EditSelection& s, const std::set<platform::Uuid>& ids) { choose(s, &EditSelection::textIDs, ids); }
void chooseCues(EditSelection& s, const std::set<platform::Uuid>& ids) {
    choose(s, &EditSelection::subtitleCueIDs, ids);
}
void chooseFilters(EditSelection& s, const std::set<platform::Uuid>& ids) {
    choose(s, &EditSelection::filterIDs, ids);
}

void chooseFilter(EditSelection& s, const std::optional<platform::Uuid>& id, bool extending) {
    if (!id) {
        s.selectFilter(std::nullopt);
        return;
    }
    if (extending) {
        // The toggled set is a new one, built before the selection is cleared. Toggling off the
        // last look gives an empty set, which clears only the looks.
        chooseFilters(s, selectionToggling(s.filterIDs, *id, true));
        return;
    }
    s.selectFilter(id);
}

void chooseMarker(EditSelection& s, const std::optional<MarkerRef>& marker) {
    if (!marker) {
        s.markerRef.reset();
        return;
    }
    clear(s);
    s.markerRef = marker;
}

void chooseRuler(EditSelection& s) {
    clear(s);
    s.rulerSelected = true;
}

void chooseSeam(EditSelection& s, const std::optional<platform::Uuid>& clipID) {
    if (!clipID) {
        s.transitionSeamID.reset();
        return;
    }
    // `clipID` must not refer to the selection's own seam id, since this empties it before the
    // next line copies it.
    clear(s);
    s.transitionSeamID = clipID;
}

}  // namespace SelectionRules

std::set<platform::Uuid> selectionToggling(const std::set<platform::Uuid>& current, const platform::Uuid& id,
                                           bool extending) {
    // A plain choice keeps the item even when it was already selected.
    if (!extending) return {id};
    std::set<platform::Uuid> out = current;
    // erase returns how many it removed, so 0 means the id was absent and is added: from {A, B},
    // toggling B gives {A} and toggling C gives {A, B, C}.
    if (!out.erase(id)) out.insert(id);
    return out;
}

}  // namespace tavlen
