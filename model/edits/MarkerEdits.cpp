/*
 * Adds and changes markers through the timeline state, and works out the selection that goes with
 * them. Adding fetches the owner's marker host, puts the marker in it and writes the host back;
 * the other changes pass modifyMarkers a callback that finds the marker by id. The selection
 * functions take their selection by value and return the result, so the caller has to store it.
 */
#include "model/edits/MarkerEdits.h"

#include "model/timeline/MarkerHost.h"

#include <algorithm>

namespace tavlen::MarkerEdits {

std::optional<MarkerRef> addMarker(TimelineState& state, const MarkerOwner& owner, double at) {
    std::optional<MarkerHost> host = state.markerHost(owner);
    if (!host) return std::nullopt;
    const auto id = host->addMarker(at, MarkerColor::red, state.markerTolerance(owner));
    if (!id) return std::nullopt;
    // The marker was added to the local host, so this call is what brings it into the state. A
    // refused marker returns earlier and nothing is written back.
    state.setMarkerHost(*host, owner);
    return MarkerRef{owner, *id};
}

std::optional<MarkerRef> addMarkers(TimelineState& state, const std::vector<MarkerOwner>& owners, double at) {
    std::optional<MarkerRef> last;
    // An owner that refuses the marker is skipped without undoing the ones before it; the result
    // is none only when no owner took one.
    for (const MarkerOwner& owner : owners)
        if (auto ref = addMarker(state, owner, at)) last = ref;
    return last;
}

namespace {
void modifyMarker(TimelineState& state, const MarkerRef& ref, const std::function<void(ClipMarker&)>& change) {
    state.modifyMarkers(ref.owner, [&](std::vector<ClipMarker>& markers) {
        auto it =
            std::find_if(markers.begin(), markers.end(), [&](const ClipMarker& m) { return m.id == ref.markerID; });
        // An id that is not among the owner's markers changes nothing.
        if (it != markers.end()) change(*it);
    });
}
}  // namespace

void setMarkerColor(TimelineState& state, MarkerColor color, const MarkerRef& ref) {
    modifyMarker(state, ref, [&](ClipMarker& m) { m.color = color; });
}

void setMarkerText(TimelineState& state, const std::string& text, const MarkerRef& ref) {
    modifyMarker(state, ref, [&](ClipMarker& m) { m.text = text; });
}

void deleteMarker(TimelineState& state, const MarkerRef& ref) {
    state.modifyMarkers(ref.owner, [&](std::vector<ClipMarker>& markers) {
        std::erase_if(markers, [&](const ClipMarker& m) { return m.id == ref.markerID; });
    });
}

std::vector<MarkerOwner> markerTargets(const TimelineState& state, const EditSelection& selection, double playhead) {
    return state.markerOwners(selection, playhead);
}

EditSelection selectionAfterDeleting(EditSelection selection, const MarkerRef& ref) {
    if (selection.markerRef && *selection.markerRef == ref) selection.markerRef.reset();
    return selection;
}

EditSelection selectingMarker(const std::optional<MarkerRef>& ref, EditSelection selection) {
    // With no marker, only the marker part is cleared and the other selected items stay.
    if (!ref) {
        selection.markerRef.reset();
        return selection;
    }
    EditSelection only;
    only.markerRef = ref;
    return only;
}

}  // namespace tavlen::MarkerEdits
