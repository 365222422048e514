/*
 * Brings a subtitle companion's translation into a form where its cues have ids of their own,
 * apart from the original's cues, and are tied to them through translationLinks. One entry point
 * re-ids only the cues that collide with the original and then prunes and dedupes the side tables;
 * the other takes a translation whose cues share the original's ids and rebuilds every link. Both
 * change the companion in place and draw ids from the caller's newID.
 */
#include "Tavlen/editor/project/CompanionRepair.h"

#include <nlohmann/json.hpp>
#include "Tavlen/editor/timeline/JsonRead.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tavlen::CompanionRepair {

using Json = nlohmann::ordered_json;

static std::unordered_set<std::string> cueIDs(const std::optional<SubtitleDocumentModel>& doc) {
    std::unordered_set<std::string> ids;
    if (doc)
        for (const SubtitleCue& c : doc->cues) ids.insert(c.id.toString());
    return ids;
}

// Only removes entries: an id in keep without an entry gets none, and a map that is not an object
// stays untouched.
static void keepKeys(Json& map, const std::unordered_set<std::string>& keep) {
    if (!map.is_object()) return;
    Json kept = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (keep.contains(it.key())) kept[it.key()] = it.value();
    map = std::move(kept);
}

void normalize(SubtitleCompanion& c, const std::optional<SubtitleDocumentModel>& original, const NewID& newID) {
    const std::unordered_set<std::string> originalIDs = cueIDs(original);
    if (c.translation) {
        for (SubtitleCue& cue : c.translation->cues) {
            std::string old = cue.id.toString();
            if (!originalIDs.contains(old)) continue;
            cue.id = newID();
            std::string fresh = cue.id.toString();
            // The link belongs to the translated cue alone, so it moves to the new id.
            if (c.translationLinks.value().is_object() && c.translationLinks.value().contains(old)) {
                c.translationLinks.value()[fresh] = c.translationLinks.value()[old];
                c.translationLinks.value().erase(old);
            }
            // The old id still names the original cue, so its metadata is copied, not moved.
            if (c.cueMeta.value().is_object() && c.cueMeta.value().contains(old)) c.cueMeta.value()[fresh] = c.cueMeta.value()[old];
            // The old id stays in the list for the original cue, so both cues remain hidden.
            if (std::find(c.hiddenCueIDs.begin(), c.hiddenCueIDs.end(), old) != c.hiddenCueIDs.end())
                c.hiddenCueIDs.push_back(fresh);
        }
    }
    // Collected after the re-iding, so the fresh ids count as present and their entries survive
    // the pruning below.
    const std::unordered_set<std::string> translatedIDs = cueIDs(c.translation);
    std::unordered_set<std::string> present = originalIDs;
    present.insert(translatedIDs.begin(), translatedIDs.end());
    keepKeys(c.translationLinks.value(), translatedIDs);
    keepKeys(c.cueMeta.value(), present);
    std::erase_if(c.hiddenCueIDs, [&](const std::string& id) { return !present.contains(id); });
    // Keeps the first occurrence in order: [a, b, a] becomes [a, b].
    std::vector<std::string> unique;
    for (std::string& id : c.hiddenCueIDs)
        if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(std::move(id));
    c.hiddenCueIDs = std::move(unique);
}

void splitMirroredTranslation(SubtitleCompanion& c, const std::optional<SubtitleDocumentModel>& original,
                              const NewID& newID) {
    std::unordered_map<std::string, const SubtitleCue*> byID;
    if (original)
        for (const SubtitleCue& cue : original->cues) byID.try_emplace(cue.id.toString(), &cue);
    if (c.translation) {
        auto& cues = c.translation->cues;
        // Cues without an original counterpart go first, which is why byID.at(old) below always
        // finds its cue. Without an original, all go.
        std::erase_if(cues, [&](const SubtitleCue& cue) { return !byID.contains(cue.id.toString()); });
        Json links = Json::object();
        std::int64_t index = 1;
        for (SubtitleCue& cue : cues) {
            std::string old = cue.id.toString();
            // A stale cue's link carries no sourceText, since the current original text is not
            // what it was translated from.
            bool stale = false;
            if (c.cueMeta.value().is_object() && c.cueMeta.value().contains(old)) {
                const Json& meta = c.cueMeta.value()[old];
                if (meta.is_object()) {
                    auto flag = meta.find("translationStale");
                    stale = flag != meta.end() && flag->is_boolean() && flag->get<bool>();
                }
            }
            cue.id = newID();
            Json link = Json::object();
            link["sourceIDs"] = Json::array({old});
            if (!stale) link["sourceText"] = byID.at(old)->text;
            links[cue.id.toString()] = std::move(link);
            cue.index = index++;
        }
        c.translationLinks.value() = std::move(links);
        // A translation left without cues is dropped altogether.
        if (cues.empty()) c.translation.reset();
    }
    // Runs last because the loop above still reads these flags; from here the links carry the
    // staleness.
    if (c.cueMeta.value().is_object())
        for (auto it = c.cueMeta.value().begin(); it != c.cueMeta.value().end(); ++it)
            if (it->is_object()) (*it)["translationStale"] = false;
}

}  // namespace tavlen::CompanionRepair
