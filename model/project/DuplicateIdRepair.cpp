#include "model/project/DuplicateIdRepair.h"

#include <unordered_map>
#include <utility>

namespace tavlen::DuplicateIdRepair {

namespace {

using platform::Uuid;

struct Ids {
    std::unordered_map<Uuid, std::string> holders;  // each id with the place of its first holder
    std::vector<std::string> sentences;

    // Whether `id`, seen at `place`, is held already; a held one is given a fresh id.
    bool take(Uuid& id, const std::string& place) {
        auto [at, fresh] = holders.try_emplace(id, place);
        if (fresh) return false;
        const Uuid given = freshId();
        sentences.push_back("The saved " + place + " had the id " + id.toString() + ", which " + at->second +
                            " holds too; it now has its own id, " + given.toString() + ".");
        id = given;
        holders.emplace(id, place);
        return true;
    }

    Uuid freshId() const {
        Uuid id = Uuid::random();
        while (holders.contains(id)) id = Uuid::random();
        return id;
    }
};

// Marker ids name a marker within its item only.
bool repairMarkers(std::vector<ClipMarker>& markers, const std::string& owner, std::vector<std::string>& out) {
    if (markers.size() < 2) return false;
    Ids ids;
    bool changed = false;
    for (std::size_t i = 0; i < markers.size(); ++i)
        changed |= ids.take(markers[i].id, owner + ".markers[" + std::to_string(i) + "]");
    for (std::string& s : ids.sentences) out.push_back(std::move(s));
    return changed;
}

void repairClip(SharedList<EditClip>& clips, std::size_t i, const std::string& place, Ids& ids) {
    Uuid id = clips[i].id;
    if (ids.take(id, place)) clips.edit(i).id = id;
    std::vector<ClipMarker> markers = clips[i].markers.get();
    if (repairMarkers(markers, place, ids.sentences)) clips.edit(i).markers = std::move(markers);
}

void repairLanes(SharedList<EditLane>& lanes, const std::string& kind, Ids& ids) {
    for (std::size_t l = 0; l < lanes.size(); ++l) {
        const std::string lane = kind + "[" + std::to_string(l) + "]";
        Uuid id = lanes[l].id;
        if (ids.take(id, lane)) lanes.edit(l).id = id;
        // Through a copy of the list: only a lane whose clips change is unshared.
        SharedList<EditClip> clips = lanes[l].clips;
        for (std::size_t i = 0; i < clips.size(); ++i) repairClip(clips, i, lane + ".clips[" + std::to_string(i) + "]", ids);
        if (!clips.sharesStorageWith(lanes[l].clips)) lanes.edit(l).clips = std::move(clips);
    }
}

template <class Item>
void repairItems(std::vector<Item>& items, const std::string& kind, Ids& ids) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string place = kind + "[" + std::to_string(i) + "]";
        ids.take(items[i].id, place);
        repairMarkers(items[i].markers, place, ids.sentences);
    }
}

// A translated cue is told apart from the original cue, or the earlier translated cue, whose id
// it had. Its link to its sources goes with it (a link is keyed by the translated cue); metadata
// and a hidden mark kept under the shared id stay there, with the cue that keeps the id. A link
// left under an id that no translated cue keeps is dropped by the companion's own binding afterwards.
void repairTranslation(SubtitleCompanion& companion, Ids& ids) {
    std::vector<SubtitleCue>& cues = companion.translation->cues;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const Uuid old = cues[i].id;
        if (!ids.take(cues[i].id, "subtitleCompanion.translation.cues[" + std::to_string(i) + "]")) continue;
        if (auto link = std::as_const(companion.translationLinks).find(old); link != companion.translationLinks.end()) {
            TranslationLink copied = link->second;
            companion.translationLinks.insert_or_assign(cues[i].id, std::move(copied));
        }
    }
}

}  // namespace

std::vector<std::string> repair(TimelineState& state) {
    Ids ids;
    for (std::size_t i = 0; i < state.mainClips.size(); ++i)
        repairClip(state.mainClips, i, "mainClips[" + std::to_string(i) + "]", ids);
    repairLanes(state.overlayTracks, "overlayTracks", ids);
    repairLanes(state.audioTracks, "audioTracks", ids);
    repairItems(state.textOverlays, "textOverlays", ids);
    repairItems(state.shapes, "shapes", ids);
    repairItems(state.filters, "filters", ids);
    if (state.subtitle) {
        // The cues stay shared unless one of them is given an id.
        for (std::size_t i = 0; i < state.subtitle->cues.size(); ++i) {
            Uuid id = state.subtitle->cues[i].id;
            if (ids.take(id, "subtitle.cues[" + std::to_string(i) + "]")) state.subtitle.edit().cues[i].id = id;
        }
    }
    if (state.subtitleCompanion && state.subtitleCompanion->translation) repairTranslation(*state.subtitleCompanion, ids);
    repairMarkers(state.rulerMarkers, "rulerMarkers", ids.sentences);
    return std::move(ids.sentences);
}

}  // namespace tavlen::DuplicateIdRepair
