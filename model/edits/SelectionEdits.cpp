/*
 * Answers what is selected and computes new selections without changing the one passed in. Each
 * kind of item has its own id set, and `idsOf` maps a kind to its set so that the choosing
 * functions work for any kind. A row header click runs through `selectingRow`, which merges the
 * ids with `combine` and hands the result to `selecting`, where the rule that one kind replaces
 * the others is applied. For a drag, `selectedCompanions` collects the selected non-clip items
 * with their spans.
 */
#include "model/edits/SelectionEdits.h"

#include <algorithm>

namespace tavlen::SelectionEdits {

namespace {

template <typename T>
std::optional<T> firstWithID(const std::vector<T>& list, const platform::Uuid& id) {
    for (const T& item : list)
        if (item.id == id) return item;
    return std::nullopt;
}

// Returns a reference into `s`, so callers can write through it and must keep `s` alive.
std::set<platform::Uuid>& idsOf(EditSelection& s, SelectionKind kind) {
    switch (kind) {
        case SelectionKind::clip: return s.clipIDs;
        case SelectionKind::shape: return s.shapeIDs;
        case SelectionKind::text: return s.textIDs;
        case SelectionKind::subtitleCue: return s.subtitleCueIDs;
        case SelectionKind::filter: return s.filterIDs;
    }
    return s.clipIDs;
}

// The single selected id of one kind: only when exactly one item of any kind is selected.
std::optional<platform::Uuid> single(const EditSelection& s, const std::set<platform::Uuid>& of) {
    // The count covers the whole selection, so one clip plus one shape yields neither; the second
    // test rejects the case where the one item is of another kind.
    if (s.itemCount() != 1 || of.empty()) return std::nullopt;
    return *of.begin();
}

}  // namespace

std::optional<EditClip> selectedClip(const TimelineState& state, const EditSelection& selection) {
    const auto id = single(selection, selection.clipIDs);
    if (!id) return std::nullopt;
    const EditClip* c = state.clip(*id);
    return c ? std::optional<EditClip>(*c) : std::nullopt;
}

std::optional<ShapeAnnotation> selectedShape(const TimelineState& state, const EditSelection& selection) {
    const auto id = single(selection, selection.shapeIDs);
    return id ? firstWithID(state.shapes, *id) : std::nullopt;
}

std::optional<TextOverlay> selectedTextOverlay(const TimelineState& state, const EditSelection& selection) {
    const auto id = single(selection, selection.textIDs);
    return id ? firstWithID(state.textOverlays, *id) : std::nullopt;
}

std::vector<SubtitleCue> allSubtitleCues(const TimelineState& state) {
    std::vector<SubtitleCue> out;
    if (state.subtitle) out = state.subtitle->cues;
    // The companion can exist without a translation, so both levels are tested before its cues are
    // read.
    if (state.subtitleCompanion && state.subtitleCompanion->translation)
        out.insert(out.end(), state.subtitleCompanion->translation->cues.begin(),
                   state.subtitleCompanion->translation->cues.end());
    return out;
}

EditSelection selectAll(const TimelineState& state) {
    EditSelection s;
    for (const EditClip& c : state.allClips()) s.clipIDs.insert(c.id);
    for (const ShapeAnnotation& x : state.shapes) s.shapeIDs.insert(x.id);
    for (const TextOverlay& x : state.textOverlays) s.textIDs.insert(x.id);
    for (const SubtitleCue& x : allSubtitleCues(state)) s.subtitleCueIDs.insert(x.id);
    for (const FilterClip& x : state.filters) s.filterIDs.insert(x.id);
    return s;
}

const std::set<platform::Uuid>& ids(const EditSelection& selection, SelectionKind kind) {
    // The cast only lets the const and the writing callers share one switch; nothing is written
    // here and the result is const again.
    return idsOf(const_cast<EditSelection&>(selection), kind);
}

EditSelection selecting(EditSelection selection, SelectionKind kind, std::set<platform::Uuid> chosen) {
    if (chosen.empty()) {
        idsOf(selection, kind).clear();
        return selection;
    }
    // Starting from an empty selection drops whatever else was selected, including anything that
    // is not held by id.
    EditSelection only;
    idsOf(only, kind) = std::move(chosen);
    return only;
}

std::set<platform::Uuid> combine(const std::set<platform::Uuid>& rowIDs, const std::set<platform::Uuid>& current,
                                 bool extending) {
    if (!extending) return rowIDs;
    // `std::includes` needs both ranges sorted alike, which two sets of the same type guarantee.
    // With {A, B, C} selected, extending by row {A, B} leaves {C}; with only {A} selected it gives
    // {A, B}.
    const bool allSelected = std::includes(current.begin(), current.end(), rowIDs.begin(), rowIDs.end());
    std::set<platform::Uuid> out = current;
    if (allSelected)
        for (const platform::Uuid& id : rowIDs) out.erase(id);
    else
        out.insert(rowIDs.begin(), rowIDs.end());
    return out;
}

EditSelection selectingRow(EditSelection selection, SelectionKind kind, const std::set<platform::Uuid>& rowIDs,
                           bool extending) {
    // Without this return, a plain click on an empty row would pass an empty set to `selecting`
    // and clear the kind.
    if (rowIDs.empty()) return selection;
    // Computed as a separate step because the next line moves `selection` away, and `ids` returns
    // a reference into it.
    std::set<platform::Uuid> next = combine(rowIDs, ids(selection, kind), extending);
    return selecting(std::move(selection), kind, std::move(next));
}

DragCompanions selectedCompanions(const TimelineState& state, const EditSelection& selection,
                                  const platform::Uuid& draggedID, const std::set<platform::Uuid>& clipIDs) {
    DragCompanions out;
    // `clipIDs` only helps decide whether the dragged item belongs to the moving group; clips are
    // not listed in the result. An item dragged from outside the selection takes nothing along.
    const bool carries = clipIDs.contains(draggedID) || selection.shapeIDs.contains(draggedID) ||
                         selection.textIDs.contains(draggedID) || selection.subtitleCueIDs.contains(draggedID) ||
                         selection.filterIDs.contains(draggedID);
    if (!carries) return out;
    // Serves the kinds that store a start and a duration. Walking the state's list rather than the
    // id set gives the items in list order and skips ids that no longer exist.
    auto gather = [&](const auto& list, const std::set<platform::Uuid>& chosen,
                      std::vector<DragCompanions::Item>& into) {
        for (const auto& x : list)
            if (chosen.contains(x.id)) {
                into.push_back({x.id, x.timelineStart, x.timelineStart + x.duration});
                out.ids.insert(x.id);
            }
    };
    gather(state.shapes, selection.shapeIDs, out.shapes);
    gather(state.textOverlays, selection.textIDs, out.texts);
    // Cues store start and end directly, so they do not fit `gather`; those of the translation are
    // included.
    for (const SubtitleCue& c : allSubtitleCues(state))
        if (selection.subtitleCueIDs.contains(c.id)) {
            out.cues.push_back({c.id, c.start, c.end});
            out.ids.insert(c.id);
        }
    gather(state.filters, selection.filterIDs, out.filters);
    return out;
}

bool isMainTrackClip(const TimelineState& state, const platform::Uuid& clipID) {
    const auto loc = state.location(clipID);
    return loc && loc->track.kind == TrackSlot::Kind::main;
}

}  // namespace tavlen::SelectionEdits
