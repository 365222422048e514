#pragma once
// Markers on clips, texts, shapes, looks and the ruler: adding them at a timeline time,
// recolouring, retitling and deleting them.

#include "model/edits/EditTiming.h"
#include "model/timeline/EditSelection.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen::MarkerEdits {

// A red marker with no text in the owner's own time; none when the owner is gone, the time
// lies outside it or another marker lies within half a frame of it.
std::optional<MarkerRef> addMarker(TimelineState& state, const MarkerOwner& owner, double at);
// The same for each owner in order; the reference of the last marker added.
std::optional<MarkerRef> addMarkers(TimelineState& state, const std::vector<MarkerOwner>& owners, double at);
void setMarkerColor(TimelineState& state, MarkerColor color, const MarkerRef& ref);
void setMarkerText(TimelineState& state, const std::string& text, const MarkerRef& ref);
void deleteMarker(TimelineState& state, const MarkerRef& ref);

// Where a marker added at the playhead goes: the ruler when it is selected, else the
// selected items under the playhead, else the main-track clip under it.
std::vector<MarkerOwner> markerTargets(const TimelineState& state, const EditSelection& selection, double playhead);
// The selection after a marker is deleted: its marker selection goes when it named it.
EditSelection selectionAfterDeleting(EditSelection selection, const MarkerRef& ref);
// A marker becomes the whole selection.
EditSelection selectingMarker(const std::optional<MarkerRef>& ref, EditSelection selection);

}  // namespace tavlen::MarkerEdits
