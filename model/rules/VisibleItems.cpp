/*
 * Filters the lists of a TimelineState by each item's own hidden flag, and sets or queries that
 * flag by id. The visible lists are copies, so sorting or trimming them leaves the state as it
 * was. Clips, texts, shapes and filters hold the flag themselves, while subtitle cues are reached
 * through TimelineCues, so setHidden and hasVisibleItem deal with them in a separate last step.
 */
#include "model/rules/VisibleItems.h"

#include "model/rules/TimelineCues.h"
#include "model/timeline/ShapeKind.h"

#include <algorithm>

namespace tavlen::VisibleItems {

namespace {
// Kept items stay in list order, which the stable sort by row relies on for ties.
template <typename T, typename Keep>
std::vector<T> keep(const std::vector<T>& items, Keep keepIt) {
    std::vector<T> out;
    for (const auto& t : items)
        if (keepIt(t)) out.push_back(t);
    return out;
}

template <typename T>
void hide(std::vector<T>& items, bool hidden, const std::unordered_set<platform::Uuid>& ids) {
    for (auto& t : items)
        if (ids.count(t.id)) t.isHidden = hidden;
}

template <typename Items>
bool anyVisible(const Items& items, const std::unordered_set<platform::Uuid>& ids) {
    using T = typename Items::value_type;
    return std::any_of(items.begin(), items.end(), [&](const T& t) { return ids.count(t.id) && !t.isHidden; });
}
}  // namespace

std::vector<ShapeAnnotation> visibleCoverShapes(const TimelineState& state) {
    return keep(state.shapes, [](const ShapeAnnotation& s) { return isObscuring(s.kind) && !s.isHidden; });
}

std::vector<ShapeAnnotation> visibleDrawnShapes(const TimelineState& state) {
    return keep(state.shapes, [](const ShapeAnnotation& s) { return !isObscuring(s.kind) && !s.isHidden; });
}

std::vector<TextOverlay> visibleTextOverlays(const TimelineState& state) {
    auto out = keep(state.textOverlays, [](const TextOverlay& t) { return !t.isHidden; });
    std::stable_sort(out.begin(), out.end(), [](const TextOverlay& a, const TextOverlay& b) { return a.row < b.row; });
    return out;
}

std::vector<FilterClip> visibleFilters(const TimelineState& state) {
    auto out = keep(state.filters, [](const FilterClip& f) { return !f.isHidden; });
    std::stable_sort(out.begin(), out.end(), [](const FilterClip& a, const FilterClip& b) {
        // The id's text settles equal layers and starts, so the order does not hinge on where the
        // filters sit in the list.
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.timelineStart != b.timelineStart) return a.timelineStart < b.timelineStart;
        return a.id.toString() < b.id.toString();
    });
    return out;
}

std::vector<FilterClip> activeFilters(const TimelineState& state, double t) {
    auto out = visibleFilters(state);
    // A filter of 3 s starting at 2 is kept at t = 2 and dropped at t = 5, so where two touch only
    // the later one covers the seam.
    std::erase_if(out, [t](const FilterClip& f) { return !(f.timelineStart <= t && t < f.timelineStart + f.duration); });
    return out;
}

FilterStack filterStack(const TimelineState& state, double t) { return FilterStack::at(visibleFilters(state), t); }

std::vector<EditClip> visible(const std::vector<EditClip>& clips) {
    return keep(clips, [](const EditClip& c) { return !c.isHidden; });
}

void setHidden(TimelineState& state, bool hidden, const std::unordered_set<platform::Uuid>& ids) {
    for (const auto& id : ids) {
        auto loc = state.location(id);
        if (!loc) continue;
        // The track's clips are copied, changed and handed back through setClips; the position is
        // looked up anew for each id, after the write for the one before.
        auto clips = state.clips(loc->track);
        clips[loc->clipIndex].isHidden = hidden;
        state.setClips(std::move(clips), loc->track);
    }
    hide(state.textOverlays, hidden, ids);
    hide(state.shapes, hidden, ids);
    hide(state.filters, hidden, ids);
    // Only ids that belong to a subtitle cue are passed on, and without one the cue setter is not
    // called.
    std::unordered_set<platform::Uuid> cues;
    for (const auto& c : TimelineCues::allSubtitleCues(state))
        if (ids.count(c.id)) cues.insert(c.id);
    if (!cues.empty()) TimelineCues::setSubtitleCuesHidden(state, hidden, cues, false);
}

bool hasVisibleItem(const TimelineState& state, const std::unordered_set<platform::Uuid>& ids) {
    if (ids.empty()) return false;
    if (anyVisible(state.mainClips, ids)) return true;
    for (const auto* lanes : {&state.overlayTracks, &state.audioTracks})
        for (const auto& lane : *lanes)
            if (anyVisible(lane.clips, ids)) return true;
    if (anyVisible(state.textOverlays, ids) || anyVisible(state.shapes, ids) || anyVisible(state.filters, ids))
        return true;
    // Cues are gathered only once no clip, text, shape or filter has given the answer.
    for (const auto& c : TimelineCues::allSubtitleCues(state))
        if (ids.count(c.id) && !TimelineCues::isCueHidden(state, c.id)) return true;
    return false;
}

}  // namespace tavlen::VisibleItems
