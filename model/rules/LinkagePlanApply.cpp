// Writing a linkage plan into the edited state, and repairing the overlaps its moves caused.
#include "model/edits/LookEdits.h"
#include "model/rules/TimelineCues.h"
#include "model/rules/TimelineLinkage.h"
#include "model/rules/TimelineRowsAndLayers.h"
#include "model/timeline/ShapeKind.h"

#include <algorithm>

namespace tavlen::TimelineLinkage {

namespace {
constexpr double kClash = 0.001;

// Spans that share less than a millisecond do not clash, so neighbours that meet after rounding
// stay put. With one span ending at 5.0, another that starts at 4.9995 is clear of it, while one
// that starts at 4.99 clashes.
bool clash(double s1, double e1, double s2, double e2) { return s1 < e2 - kClash && s2 < e1 - kClash; }

// Takes out every item whose id is in the set, duplicates included, and keeps the order of the
// rest.
template <typename T>
void removeIDs(std::vector<T>& items, const std::unordered_set<platform::Uuid>& ids) {
    if (ids.empty()) return;
    items.erase(std::remove_if(items.begin(), items.end(), [&](const T& t) { return ids.count(t.id) > 0; }),
                items.end());
}

// The first item with each id, for moves that do not change the lists' shape.
template <typename T>
std::unordered_map<platform::Uuid, T*> firstByID(std::vector<T>& items) {
    // emplace leaves an existing entry alone, so of two items with the same id the first one is
    // indexed. The pointers hold as long as the vector is neither resized nor reordered.
    std::unordered_map<platform::Uuid, T*> index;
    for (auto& t : items) index.emplace(t.id, &t);
    return index;
}
}  // namespace

// Within each kind deletions come before moves, because the lookups for the moves hold positions
// or pointers that an erase would spoil. A move whose item is gone is skipped, but each id in a
// moveOrder must have its entry in the matching moves, since at() has no fallback value.
void apply(const Plan& plan, TimelineState& state) {
    // Each id is located afresh: the erase before it may have shifted the clip indexes, and
    // removing empty lanes may have shifted the lanes.
    for (const auto& id : plan.clips.deletes) {
        auto loc = state.location(id);
        if (!loc) continue;
        auto clips = state.clips(loc->track);
        clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(loc->clipIndex));
        state.setClips(std::move(clips), loc->track);
        state.removeEmptyLanes();
    }
    if (!plan.clips.moves.empty()) {
        // Moves name lane clips only.
        struct Where {
            SharedList<EditLane>* lanes;
            std::size_t lane;
            std::size_t clip;
        };
        // Built once after the deletions. The loop below writes start times and neither adds nor
        // removes clips, so the stored lane and clip indexes stay right until its end.
        std::unordered_map<platform::Uuid, Where, IdHash> clips;
        for (auto* lanes : {&state.overlayTracks, &state.audioTracks})
            for (std::size_t l = 0; l < lanes->size(); ++l) {
                const auto& laneClips = (*lanes)[l].clips;
                for (std::size_t c = 0; c < laneClips.size(); ++c) clips.emplace(laneClips[c].id, Where{lanes, l, c});
            }
        for (const auto& id : plan.clips.moveOrder)
            if (auto it = clips.find(id); it != clips.end()) {
                const Where& w = it->second;
                w.lanes->edit(w.lane).clips.edit(w.clip).timelineStart = plan.clips.moves.at(id);
            }
    }

    removeIDs(state.shapes, plan.shapes.deletes);
    {
        // Indexed after removeIDs, which shifts elements, and scoped so that the pointers do not
        // outlive this step.
        auto shapes = firstByID(state.shapes);
        for (const auto& id : plan.shapes.moveOrder) {
            auto it = shapes.find(id);
            if (it == shapes.end()) continue;
            it->second->timelineStart = plan.shapes.moves.at(id);
            // For kinds that must stay square the width wins and the height follows it.
            if (keepsSquareAspect(it->second->kind)) it->second->height = it->second->width;
        }
    }

    removeIDs(state.textOverlays, plan.texts.deletes);
    {
        auto texts = firstByID(state.textOverlays);
        for (const auto& id : plan.texts.moveOrder) {
            auto it = texts.find(id);
            if (it == texts.end()) continue;
            it->second->timelineStart = plan.texts.moves.at(id);
            // Runs once the new start is in place, so that it sees the moved text.
            it->second->normalize();
        }
    }

    removeIDs(state.filters, plan.filters.deletes);
    {
        auto looks = firstByID(state.filters);
        for (const auto& id : plan.filters.moveOrder) {
            auto it = looks.find(id);
            if (it == looks.end()) continue;
            it->second->timelineStart = plan.filters.moves.at(id);
            it->second->makeSafe();
        }
    }

    if (!plan.cues.timings.empty() || !plan.cues.deletes.empty())
        TimelineCues::applyCueEdits(state, plan.cues.timings, plan.cues.deletes);
    // The moves above write start times, whereas a deletion can leave a row or layer without
    // items, so the tidying hangs on the deletions.
    if (!plan.texts.deletes.empty()) TimelineRowsAndLayers::normalizeTextRows(state);
    if (!plan.filters.deletes.empty()) LookEdits::compactFilterLayers(state);
}

// Works in two passes: first every moved clip that overlaps something in its lane is taken out,
// then each is put into the first lane with room. Clips outside `moved` stay where they are. If
// moved clips A (0 to 4) and B (3 to 6) clash in overlay lane 2, both come out, A returns to lane
// 2, and B, which now clashes with A, goes on to lane 3.
void resolveLaneOverlaps(const std::unordered_set<platform::Uuid>& moved, bool audio, TimelineState& state) {
    auto& lanes = audio ? state.audioTracks : state.overlayTracks;
    struct Displaced {
        EditClip clip;
        std::size_t lane;
    };
    std::vector<Displaced> displaced;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        // The lane as its scan begins: clips are taken out only after the scan.
        const SharedList<EditClip>& scan = lanes[i].clips;
        if (std::none_of(scan.begin(), scan.end(), [&](const EditClip& c) { return moved.count(c.id) > 0; })) continue;
        std::unordered_set<platform::Uuid> out;
        for (const auto& c : scan) {
            if (!moved.count(c.id)) continue;
            const double s = c.timelineStart, e = c.timelineEnd();
            const bool overlaps = std::any_of(scan.begin(), scan.end(), [&](const EditClip& o) {
                return o.id != c.id && clash(s, e, o.timelineStart, o.timelineEnd());
            });
            if (!overlaps) continue;
            out.insert(c.id);
            displaced.push_back({c, i});
        }
        if (out.empty()) continue;
        // A lane emptied here stays in the list, which keeps the lane numbers in `displaced`
        // valid.
        lanes.edit(i).clips.eraseIf([&](const EditClip& c) { return out.count(c.id) > 0; });
    }
    if (displaced.empty()) return;
    // The earliest start chooses first. Equal starts keep lane order, then their order within the
    // lane.
    std::stable_sort(displaced.begin(), displaced.end(), [](const Displaced& a, const Displaced& b) {
        return a.clip.timelineStart < b.clip.timelineStart;
    });
    for (auto& d : displaced) {
        const double s = d.clip.timelineStart, e = d.clip.timelineEnd();
        bool placed = false;
        // An overlay clip looks from its own lane upwards, an audio clip from the first lane on.
        // Its own lane is tried as well, since the clip it clashed with may have been taken out
        // too.
        for (std::size_t j = audio ? 0 : d.lane; j < lanes.size() && !placed; ++j) {
            // Hidden lanes are passed over so that a clip does not vanish from view, except the
            // one it came from.
            if (lanes[j].isHidden && j != d.lane) continue;
            const auto& clips = lanes[j].clips;
            const bool free = std::none_of(clips.begin(), clips.end(), [&](const EditClip& o) {
                return clash(s, e, o.timelineStart, o.timelineEnd());
            });
            if (!free) continue;
            // Clips placed later are tested against this one, so two displaced clips cannot land
            // on each other.
            lanes.edit(j).clips.push_back(d.clip);
            placed = true;
        }
        if (placed) continue;
        EditLane lane;  // new id, visible, no colour yet, volume 1
        lane.clips.push_back(std::move(d.clip));
        // The new lane joins the list that later displaced clips search, so they can share it when
        // their times allow.
        lanes.push_back(std::move(lane));
    }
}

// Rows change one text at a time, so each test sees the rows already given out. When two moved
// texts clash, the first gets a new row and the second can then stay.
void resolveTextOverlaps(const std::unordered_set<platform::Uuid>& moved, TimelineState& state) {
    bool changed = false;
    const std::size_t n = state.textOverlays.size();
    for (std::size_t i = 0; i < n; ++i) {
        TextOverlay& t = state.textOverlays[i];
        if (!moved.count(t.id)) continue;
        const double s = t.timelineStart, e = t.timelineStart + t.duration;
        const bool overlaps =
            std::any_of(state.textOverlays.begin(), state.textOverlays.end(), [&](const TextOverlay& o) {
                return o.id != t.id && o.row == t.row && clash(s, e, o.timelineStart, o.timelineStart + o.duration);
            });
        if (!overlaps) continue;
        t.row = TimelineRowsAndLayers::freeTextRow(state, t.row, t.id, s, e);
        t.normalize();
        changed = true;
    }
    // Left until the loop is over, so that row numbers do not shift while they are being compared.
    if (changed) TimelineRowsAndLayers::normalizeTextRows(state);
}

void resolveFilterOverlaps(const std::unordered_set<platform::Uuid>& moved, TimelineState& state) {
    bool changed = false;
    const std::size_t n = state.filters.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A copy, because updateFilter rewrites the list while the id, times and layer are still
        // needed.
        const FilterClip f = state.filters[i];
        if (!moved.count(f.id)) continue;
        const double s = f.timelineStart, e = f.timelineStart + f.duration;
        auto busy = [&](int layer) {
            return std::any_of(state.filters.begin(), state.filters.end(), [&](const FilterClip& o) {
                return o.id != f.id && o.layer == layer && clash(s, e, o.timelineStart, o.timelineStart + o.duration);
            });
        };
        if (!busy(f.layer)) continue;
        // Searches upwards from the next layer. The list is finite, so the search ends at the
        // latest just above the highest layer in use; with layers 1 and 2 busy, a look on 1 goes
        // to 3.
        int layer = f.layer + 1;
        while (busy(layer)) ++layer;
        LookEdits::updateFilter(state, f.id, [&](FilterClip& look) { look.layer = layer; });
        changed = true;
    }
    if (changed) LookEdits::compactFilterLayers(state);
}

}  // namespace tavlen::TimelineLinkage
