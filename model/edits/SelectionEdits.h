#pragma once
// Questions about the editor selection and the selection rules: the one selected clip,
// shape or text, select-all, choosing the items of one kind or of one timeline row, and
// the selected items that travel with a timeline drag.

#include "model/timeline/EditSelection.h"
#include "model/timeline/TimelineState.h"

#include <optional>
#include <set>
#include <vector>

namespace tavlen {

// The kinds of item a selection holds by id.
enum class SelectionKind { clip, shape, text, subtitleCue, filter };

// The selected shapes, texts, cues and looks that move with a drag, each with its span.
struct DragCompanions {
    struct Item {
        platform::Uuid id;
        double start = 0;
        double end = 0;
        friend bool operator==(const Item&, const Item&) = default;
    };
    std::vector<Item> shapes;
    std::vector<Item> texts;
    std::vector<Item> cues;
    std::vector<Item> filters;
    std::set<platform::Uuid> ids;

    bool empty() const { return ids.empty(); }
    friend bool operator==(const DragCompanions&, const DragCompanions&) = default;
};

}  // namespace tavlen

namespace tavlen::SelectionEdits {

std::optional<EditClip> selectedClip(const TimelineState& state, const EditSelection& selection);
std::optional<ShapeAnnotation> selectedShape(const TimelineState& state, const EditSelection& selection);
std::optional<TextOverlay> selectedTextOverlay(const TimelineState& state, const EditSelection& selection);

// The cues of the subtitle document, then those of its translation.
std::vector<SubtitleCue> allSubtitleCues(const TimelineState& state);
// Every clip, shape, text, cue and look; no marker, seam or ruler.
EditSelection selectAll(const TimelineState& state);

const std::set<platform::Uuid>& ids(const EditSelection& selection, SelectionKind kind);
// A non-empty set becomes the whole selection; an empty one clears only its kind.
EditSelection selecting(EditSelection selection, SelectionKind kind, std::set<platform::Uuid> ids);
// A row header click: the row's ids, or, extending, the current ids without the row's
// when all of them are selected already, else the union.
std::set<platform::Uuid> combine(const std::set<platform::Uuid>& rowIDs, const std::set<platform::Uuid>& current,
                                 bool extending);
// The selection after a click on a row header whose row holds `rowIDs` of `kind`;
// unchanged for an empty row.
EditSelection selectingRow(EditSelection selection, SelectionKind kind, const std::set<platform::Uuid>& rowIDs,
                           bool extending);

// The selected items that travel with the dragged item, only when it is part of the
// selection itself (or of the moving clips).
DragCompanions selectedCompanions(const TimelineState& state, const EditSelection& selection,
                                  const platform::Uuid& draggedID, const std::set<platform::Uuid>& clipIDs);
bool isMainTrackClip(const TimelineState& state, const platform::Uuid& clipID);

}  // namespace tavlen::SelectionEdits
