/*
 * Selecting a filter starts from a fresh selection, which also drops the marker, seam and ruler.
 */
#include "model/timeline/EditSelection.h"

namespace tavlen {

void EditSelection::selectFilter(const std::optional<platform::Uuid>& filterID) {
    if (!filterID) {
        filterIDs.clear();
        return;
    }
    *this = EditSelection{};
    filterIDs.insert(*filterID);
}

}  // namespace tavlen
