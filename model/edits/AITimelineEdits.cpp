#include "model/edits/AITimelineEdits.h"

#include "model/edits/LookEdits.h"
#include "model/rules/LinkGroups.h"
#include "model/rules/TimelineCues.h"
#include "model/rules/TimelineRowsAndLayers.h"

#include <algorithm>
#include <cmath>

namespace tavlen::AITimelineEdits {

namespace {

constexpr double kInside = 0.001;

SharedList<EditClip>* listOf(TimelineState& state, TrackSlot slot) {
    if (slot.kind == TrackSlot::Kind::main) return &state.mainClips;
    auto& lanes = slot.kind == TrackSlot::Kind::overlay ? state.overlayTracks : state.audioTracks;
    if (slot.index < 0 || static_cast<std::size_t>(slot.index) >= lanes.size()) return nullptr;
    return &lanes.edit(static_cast<std::size_t>(slot.index)).clips;
}

}  // namespace

std::vector<platform::Uuid> split(const std::unordered_set<platform::Uuid>& clipIDs, double at, TimelineState& state) {
    std::vector<platform::Uuid> ordered(clipIDs.begin(), clipIDs.end());
    std::sort(ordered.begin(), ordered.end(),
              [](const platform::Uuid& a, const platform::Uuid& b) { return a.toString() < b.toString(); });
    return split(ordered, at, state);
}

std::vector<platform::Uuid> split(const std::vector<platform::Uuid>& clipIDs, double at, TimelineState& state) {
    std::unordered_set<platform::Uuid> before;
    for (const EditClip& c : state.allClips()) before.insert(c.id);
    std::unordered_set<platform::Uuid> groups;
    for (const platform::Uuid& id : clipIDs) {
        const EditClip* clip = state.clip(id);
        if (!clip) continue;
        if (!(at > clip->timelineStart + kInside && at < clip->timelineEnd() - kInside)) continue;
        std::optional<std::pair<EditClip, EditClip>> cut = clip->splitTail(at);
        if (!cut) continue;
        const std::optional<ClipLocation> where = state.location(id);
        SharedList<EditClip>* list = where ? listOf(state, where->track) : nullptr;
        if (!list) continue;
        // Only the groups of clips that are cut are sorted out again; a clip left whole keeps
        // its group as it is.
        if (clip->linkGroup) groups.insert(*clip->linkGroup);
        list->set(where->clipIndex, std::move(cut->first));
        list->insert(where->clipIndex + 1, std::move(cut->second));
    }
    LinkGroups::reconcileAfterSplit(state, groups);
    // The new pieces in track order: main track, overlay lanes, audio lanes.
    std::vector<platform::Uuid> pieces;
    for (const EditClip& c : state.allClips())
        if (!before.contains(c.id)) pieces.push_back(c.id);
    return pieces;
}

namespace {

bool startsBefore(const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; }

bool inStartOrder(const SharedList<EditClip>& clips) {
    for (std::size_t i = 1; i < clips.size(); ++i)
        if (startsBefore(clips[i], clips[i - 1])) return false;
    return true;
}

void sortByStart(SharedList<EditClip>& clips) {
    if (!inStartOrder(clips)) clips.stableSort(startsBefore);
}

}  // namespace

void ripple(TimelineState& state, double from, double by, const std::unordered_set<platform::Uuid>& except,
            bool includeLinked) {
    if (std::abs(by) <= kInside) return;
    std::unordered_set<platform::Uuid> moving;
    for (const EditClip& c : state.mainClips)
        if (c.timelineStart >= from - kInside && !except.contains(c.id)) moving.insert(c.id);
    if (includeLinked) {
        std::unordered_set<platform::Uuid> partners;
        for (const platform::Uuid& id : moving)
            for (const platform::Uuid& q : state.linkedClipIDs(id)) partners.insert(q);
        moving.insert(partners.begin(), partners.end());
    }
    for (const platform::Uuid& id : except) moving.erase(id);
    state.editEveryClip([&](EditClip& c) {
        if (moving.contains(c.id)) c.timelineStart = std::max(0.0, c.timelineStart + by);
    });
    sortLanes(state);
}

void sortLanes(TimelineState& state) {
    sortByStart(state.mainClips);
    for (auto* lanes : {&state.overlayTracks, &state.audioTracks})
        for (std::size_t l = 0; l < lanes->size(); ++l)
            if (!inStartOrder((*lanes)[l].clips)) lanes->edit(l).clips.stableSort(startsBefore);
}

std::optional<EditClip> overlappingClip(const platform::Uuid& clipID, const TimelineState& state) {
    const std::optional<ClipLocation> where = state.location(clipID);
    if (!where) return std::nullopt;
    std::vector<EditClip> clips = state.clips(where->track);
    std::stable_sort(clips.begin(), clips.end(), startsBefore);
    const auto self = std::find_if(clips.begin(), clips.end(), [&](const EditClip& c) { return c.id == clipID; });
    if (self == clips.end()) return std::nullopt;
    const std::ptrdiff_t p = self - clips.begin();
    const bool main = where->track.kind == TrackSlot::Kind::main;
    for (std::ptrdiff_t j = 0; j < static_cast<std::ptrdiff_t>(clips.size()); ++j) {
        if (j == p) continue;
        const EditClip& other = clips[static_cast<std::size_t>(j)];
        const double overlap = std::min(self->timelineEnd(), other.timelineEnd()) -
                               std::max(self->timelineStart, other.timelineStart);
        if (overlap <= kInside) continue;
        double allowance = 0;
        if (main && std::abs(j - p) == 1) {
            const EditClip& earlier = j < p ? other : *self;
            const EditClip& later = j < p ? *self : other;
            if (earlier.transitionAfter != ClipTransition::none)
                allowance = std::min({earlier.transitionDuration, 0.45 * earlier.timelineDuration(),
                                      0.45 * later.timelineDuration()});
        }
        if (overlap <= allowance + kInside) continue;
        return other;
    }
    return std::nullopt;
}

std::optional<EditClip> obstruction(const platform::Uuid& clipID, const TimelineState& state) {
    return overlappingClip(clipID, state);
}

void deleteItems(const Deletion& deletion, bool closeGaps, bool includeLinked, TimelineState& state) {
    std::unordered_set<platform::Uuid> clips = deletion.clips;
    if (includeLinked)
        for (const platform::Uuid& id : deletion.clips)
            for (const platform::Uuid& q : state.linkedClipIDs(id)) clips.insert(q);

    if (closeGaps) {
        std::vector<EditClip> gone;
        for (const EditClip& c : state.mainClips)
            if (clips.contains(c.id)) gone.push_back(c);
        std::stable_sort(gone.begin(), gone.end(), [](const EditClip& a, const EditClip& b) {
            return a.timelineStart > b.timelineStart;
        });
        for (const EditClip& g : gone) {
            const EditClip* next = nullptr;
            for (const EditClip& c : state.mainClips) {
                if (clips.contains(c.id) || c.timelineStart <= g.timelineStart + kInside) continue;
                if (!next || c.timelineStart < next->timelineStart) next = &c;
            }
            if (!next) continue;
            const double from = next->timelineStart;
            ripple(state, from, g.timelineStart - std::min(g.timelineEnd(), from), clips, includeLinked);
        }
    }

    for (const platform::Uuid& id : clips) {
        const std::optional<ClipLocation> where = state.location(id);
        SharedList<EditClip>* list = where ? listOf(state, where->track) : nullptr;
        if (!list) continue;
        list->erase(where->clipIndex);
        state.removeEmptyLanes();
    }
    if (!deletion.texts.empty()) {
        std::erase_if(state.textOverlays, [&](const TextOverlay& t) { return deletion.texts.contains(t.id); });
        TimelineRowsAndLayers::normalizeTextRows(state);
    }
    if (!deletion.looks.empty()) {
        std::erase_if(state.filters, [&](const FilterClip& f) { return deletion.looks.contains(f.id); });
        LookEdits::compactFilterLayers(state);
    }
    if (!deletion.shapes.empty())
        std::erase_if(state.shapes, [&](const ShapeAnnotation& s) { return deletion.shapes.contains(s.id); });
    if (!deletion.cues.empty()) TimelineCues::deleteSubtitleCues(state, deletion.cues);
}

}  // namespace tavlen::AITimelineEdits
