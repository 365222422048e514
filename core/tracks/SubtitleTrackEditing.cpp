#include "core/tracks/SubtitleTrackEditing.h"

#include "core/subtitles/SubtitleCueWords.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace tavlen::SubtitleTrackEditing {

namespace {
using Json = nlohmann::ordered_json;

bool hasCue(const SubtitleDocumentModel& doc, const platform::Uuid& id) {
    return std::any_of(doc.cues.begin(), doc.cues.end(), [&](const SubtitleCue& c) { return c.id == id; });
}

// Stable sort by start, then 1...n.
void sortByTime(SubtitleDocumentModel& doc) {
    const auto byStart = [](const SubtitleCue& a, const SubtitleCue& b) { return a.start < b.start; };
    if (!std::is_sorted(doc.cues.begin(), doc.cues.end(), byStart))
        std::stable_sort(doc.cues.begin(), doc.cues.end(), byStart);
    doc.reindex();
}

// In front of the first cue that starts strictly later.
void insertInOrder(SubtitleDocumentModel& doc, const SubtitleCue& cue) {
    auto at = std::find_if(doc.cues.begin(), doc.cues.end(), [&](const SubtitleCue& c) { return c.start > cue.start; });
    doc.cues.insert(at, cue);
    doc.reindex();
}

const Json* entry(const Json& map, const platform::Uuid& id) {
    if (!map.is_object()) return nullptr;
    auto it = map.find(id.toString());
    return it == map.end() || !it->is_object() ? nullptr : &*it;
}

void eraseEntry(Json& map, const platform::Uuid& id) {
    if (map.is_object()) map.erase(id.toString());
}

void markTimeEdited(SubtitleCompanion& companion, const platform::Uuid& id) {
    Json& links = companion.translationLinks.value();
    if (!links.is_object()) return;
    auto it = links.find(id.toString());
    if (it != links.end() && it->is_object()) (*it)["timeEdited"] = true;
}

// Sets the times of the cue when the document holds it; false when it does not.
bool retime(SubtitleDocumentModel& doc, const platform::Uuid& id, double start, double end, bool& changed) {
    auto it = std::find_if(doc.cues.begin(), doc.cues.end(), [&](const SubtitleCue& c) { return c.id == id; });
    if (it == doc.cues.end()) return false;
    const double oldStart = it->start, oldEnd = it->end;
    changed = start != oldStart || end != oldEnd;
    it->start = start;
    it->end = end;
    // A cue that only moves carries its words along; one whose length changes keeps them
    // where they were heard.
    if (std::fabs((start - oldStart) - (end - oldEnd)) >= 1e-9) SubtitleCueWords::keepInPlace(*it, oldStart);
    sortByTime(doc);
    return true;
}

// Moves cues to new starts, keeping their lengths (and, through their offsets, their words).
// The document's own changed ids, so the links of changed translation cues can be marked.
std::vector<platform::Uuid> applyStarts(SubtitleDocumentModel& doc,
                                        const std::unordered_map<platform::Uuid, double>& starts) {
    std::vector<platform::Uuid> changed;
    for (auto& cue : doc.cues) {
        auto it = starts.find(cue.id);
        if (it == starts.end()) continue;
        const double s = std::max(it->second, 0.0);
        if (s == cue.start) continue;
        cue.end = s + (cue.end - cue.start);
        cue.start = s;
        changed.push_back(cue.id);
    }
    if (!changed.empty()) sortByTime(doc);
    return changed;
}

// The documents' own changed ids, so the links of changed translation cues can be marked.
std::vector<platform::Uuid> applyTimings(SubtitleDocumentModel& doc,
                                         const std::unordered_map<platform::Uuid, Timing>& timings) {
    std::vector<platform::Uuid> changed;
    for (auto& cue : doc.cues) {
        auto it = timings.find(cue.id);
        if (it == timings.end()) continue;
        const double s = std::max(it->second.start, 0.0);
        const double e = std::max(it->second.end, s);
        if (s == cue.start && e == cue.end && it->second.words == cue.words) continue;
        cue.start = s;
        cue.end = e;
        cue.words = it->second.words;
        changed.push_back(cue.id);
    }
    if (!changed.empty()) sortByTime(doc);
    return changed;
}
}  // namespace

std::optional<SubtitleTrack> track(const platform::Uuid& cueID, const SubtitleDocumentModel& original,
                                   const SubtitleCompanion& companion) {
    if (hasCue(original, cueID)) return SubtitleTrack::original;
    if (companion.translation && hasCue(*companion.translation, cueID)) return SubtitleTrack::translation;
    return std::nullopt;
}

void removeCues(const std::unordered_set<platform::Uuid>& ids, SubtitleDocumentModel& original,
                SubtitleCompanion& companion) {
    if (ids.empty()) return;
    auto drop = [&](SubtitleDocumentModel& doc) {
        const auto before = doc.cues.size();
        doc.cues.erase(std::remove_if(doc.cues.begin(), doc.cues.end(),
                                      [&](const SubtitleCue& c) { return ids.count(c.id) > 0; }),
                       doc.cues.end());
        if (doc.cues.size() != before) doc.reindex();
    };
    drop(original);
    if (companion.translation) {
        drop(*companion.translation);
        if (companion.translation->cues.empty()) companion.translation.reset();
    }
    for (const auto& id : ids) {
        eraseEntry(companion.cueMeta.value(), id);
        eraseEntry(companion.translationLinks.value(), id);
        setHidden(companion, id, false);
    }
}

void setTime(const platform::Uuid& id, double start, double end, SubtitleDocumentModel& original,
             SubtitleCompanion& companion) {
    bool changed = false;
    if (retime(original, id, start, end, changed)) return;  // the translation does not follow
    if (!companion.translation || !retime(*companion.translation, id, start, end, changed)) return;
    if (changed) markTimeEdited(companion, id);
}

void setStarts(const std::unordered_map<platform::Uuid, double>& starts, SubtitleDocumentModel& original,
               SubtitleCompanion& companion) {
    if (starts.empty()) return;
    applyStarts(original, starts);
    if (!companion.translation) return;
    for (const auto& id : applyStarts(*companion.translation, starts)) markTimeEdited(companion, id);
}

void setTimings(const std::unordered_map<platform::Uuid, Timing>& timings, SubtitleDocumentModel& original,
                SubtitleCompanion& companion) {
    if (timings.empty()) return;
    applyTimings(original, timings);
    if (!companion.translation) return;
    for (const auto& id : applyTimings(*companion.translation, timings)) markTimeEdited(companion, id);
}

void setText(const platform::Uuid& id, const std::string& text, SubtitleDocumentModel& original,
             SubtitleCompanion& companion) {
    const auto retext = [&](SubtitleDocumentModel& doc) {
        auto it = std::find_if(doc.cues.begin(), doc.cues.end(), [&](const SubtitleCue& c) { return c.id == id; });
        if (it == doc.cues.end() || it->text == text) return false;
        it->words = SubtitleCueWords::realigned(it->words, it->text, text, false);
        it->text = text;
        return true;
    };
    if (retext(original)) {
        Json& metas = companion.cueMeta.value();
        if (!metas.is_object()) metas = Json::object();
        Json& meta = metas[id.toString()];
        if (!meta.is_object())
            meta = Json{{"translationStale", false}, {"readingSpeedWarning", false}};
        meta.erase("recognitionConfidence");
        meta["origin"] = "editedManually";
        return;
    }
    if (!companion.translation || !retext(*companion.translation)) return;
    Json& links = companion.translationLinks.value();
    if (!links.is_object()) return;
    auto link = links.find(id.toString());
    if (link == links.end() || !link->is_object()) return;
    (*link)["textEdited"] = true;
    // A translation that follows exactly one source counts as up to date with it again.
    const std::vector<platform::Uuid> sources = translationSourceIDs(companion, id);
    const auto restructured = link->find("restructured");
    const bool follows = restructured == link->end() || !restructured->is_boolean() || !restructured->get<bool>();
    if (sources.size() != 1 || !follows) return;
    for (const SubtitleCue& source : original.cues)
        if (source.id == sources.front()) (*link)["sourceText"] = source.text;
}

std::optional<platform::Uuid> insertCue(const SubtitleCue& cue, SubtitleTrack into, SubtitleDocumentModel& original,
                                        SubtitleCompanion& companion) {
    if (!(cue.start < cue.end)) return std::nullopt;
    if (into == SubtitleTrack::original) {
        insertInOrder(original, cue);
        if (!companion.cueMeta.value().is_object()) companion.cueMeta.value() = Json::object();
        companion.cueMeta.value()[cue.id.toString()] = Json{{"translationStale", false},
                                                   {"origin", "editedManually"},
                                                   {"readingSpeedWarning", false}};
        return cue.id;
    }
    if (!companion.translation) {
        SubtitleDocumentModel empty;
        empty.format = original.format;
        companion.translation = std::move(empty);
    }
    insertInOrder(*companion.translation, cue);
    // The original cue it overlaps longest, the earlier one on a tie.
    const SubtitleCue* best = nullptr;
    double bestOverlap = 0;
    for (const auto& o : original.cues) {
        const double overlap = std::min(cue.end, o.end) - std::max(cue.start, o.start);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &o;
        }
    }
    if (best) {
        if (!companion.translationLinks.value().is_object()) companion.translationLinks.value() = Json::object();
        companion.translationLinks.value()[cue.id.toString()] =
            Json{{"sourceIDs", Json::array({best->id.toString()})}, {"sourceText", best->text},
                 {"restructured", true}, {"timeEdited", false}, {"textEdited", false}};
    }
    return cue.id;
}

std::optional<platform::Uuid> provenanceClipID(const SubtitleCompanion& companion, const platform::Uuid& cueID) {
    const Json* meta = entry(companion.cueMeta.value(), cueID);
    if (!meta) return std::nullopt;
    auto p = meta->find("provenance");
    if (p == meta->end() || !p->is_object()) return std::nullopt;
    auto c = p->find("clipID");
    if (c == p->end() || !c->is_string()) return std::nullopt;
    return platform::Uuid::fromString(c->get_ref<const std::string&>());
}

std::vector<platform::Uuid> translationSourceIDs(const SubtitleCompanion& companion, const platform::Uuid& cueID) {
    std::vector<platform::Uuid> out;
    const Json* link = entry(companion.translationLinks.value(), cueID);
    if (!link) return out;
    auto s = link->find("sourceIDs");
    if (s == link->end() || !s->is_array()) return out;
    for (const auto& v : *s)
        if (v.is_string())
            if (auto id = platform::Uuid::fromString(v.get_ref<const std::string&>())) out.push_back(*id);
    return out;
}

bool isHidden(const SubtitleCompanion& companion, const platform::Uuid& cueID) {
    return std::any_of(companion.hiddenCueIDs.begin(), companion.hiddenCueIDs.end(),
                       [&](const std::string& s) { return platform::Uuid::fromString(s) == cueID; });
}

void setHidden(SubtitleCompanion& companion, const platform::Uuid& cueID, bool hidden) {
    auto& ids = companion.hiddenCueIDs;
    if (hidden) {
        if (!isHidden(companion, cueID)) ids.push_back(cueID.toString());
        return;
    }
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [&](const std::string& s) { return platform::Uuid::fromString(s) == cueID; }),
              ids.end());
}

}  // namespace tavlen::SubtitleTrackEditing
