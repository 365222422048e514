#pragma once
// What is selected in a project's timeline editor, by id. Not saved and not undone.

#include "model/timeline/MarkerRef.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <set>

namespace tavlen {

struct EditSelection {
    std::set<platform::Uuid> clipIDs;
    std::set<platform::Uuid> shapeIDs;
    std::set<platform::Uuid> textIDs;
    std::set<platform::Uuid> subtitleCueIDs;
    std::optional<MarkerRef> markerRef;
    std::optional<platform::Uuid> transitionSeamID;  // id of the clip before the seam
    std::set<platform::Uuid> filterIDs;
    bool rulerSelected = false;

    // Selected clips, shapes, texts, cues and looks; the marker, seam and ruler do not count.
    int itemCount() const {
        return static_cast<int>(clipIDs.size() + shapeIDs.size() + textIDs.size() +
                                subtitleCueIDs.size() + filterIDs.size());
    }
    // Nothing to delete: no items, marker or seam (the ruler alone counts as empty).
    bool isEmpty() const { return itemCount() == 0 && !markerRef && !transitionSeamID; }

    // With an id the selection becomes that one look alone; without, only the looks are cleared.
    void selectFilter(const std::optional<platform::Uuid>& filterID);

    friend bool operator==(const EditSelection&, const EditSelection&) = default;
};

}  // namespace tavlen
