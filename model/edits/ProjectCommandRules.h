#pragma once
// The numbers behind a project's small commands: the volume clamp of track and master
// volumes, the defaults of a new shape, row-height and zoom limits, and the selection rule
// (choosing items of one kind deselects every other kind; choosing none clears that kind).

#include "model/rules/RowHeightRules.h"
#include "model/timeline/EditSelection.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/ShapeKind.h"

#include <optional>
#include <set>

namespace tavlen {

namespace ProjectCommandRules {

// Not finite gives 1; at or below 0 gives 0; above 2 gives 2.
double clampedVolume(double value);

// A new shape of `kind` starting at `playhead`, centred, 3 s long.
ShapeAnnotation newShape(ShapeKind kind, double playhead);

// Video rows 28...200, audio rows 20...200; nothing for `other` rows or a non-finite height.
std::optional<double> clampedRowHeight(double height, TrackRowKind kind);

// 4...4800 pixels per second; nothing for a non-finite value.
std::optional<double> clampedPixelsPerSecond(double value);

}  // namespace ProjectCommandRules

namespace SelectionRules {

void clear(EditSelection& selection);
// Non-empty: everything cleared, then the kind holds `ids`; empty: only that kind is emptied.
void chooseClips(EditSelection& selection, const std::set<platform::Uuid>& ids);
void chooseShapes(EditSelection& selection, const std::set<platform::Uuid>& ids);
void chooseTexts(EditSelection& selection, const std::set<platform::Uuid>& ids);
void chooseCues(EditSelection& selection, const std::set<platform::Uuid>& ids);
void chooseFilters(EditSelection& selection, const std::set<platform::Uuid>& ids);
// With an id: toggled into the looks when extending, else the look alone; without: looks cleared.
void chooseFilter(EditSelection& selection, const std::optional<platform::Uuid>& id, bool extending);
void chooseMarker(EditSelection& selection, const std::optional<MarkerRef>& marker);
void chooseRuler(EditSelection& selection);
void chooseSeam(EditSelection& selection, const std::optional<platform::Uuid>& clipID);

}  // namespace SelectionRules

// The set a click selects: with `extending` the id toggled in `current`, else the id alone.
std::set<platform::Uuid> selectionToggling(const std::set<platform::Uuid>& current, const platform::Uuid& id,
                                           bool extending);

}  // namespace tavlen
