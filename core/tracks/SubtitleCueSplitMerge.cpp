// Splitting one cue in two and merging cues of one track, with their metadata, links and
// hidden flags.
#include "core/subtitles/SubtitleCueWords.h"
#include "core/tracks/SubtitleTrackEditing.h"
#include "core/tracks/SubtitleTrackOrder.h"

#include <algorithm>

namespace tavlen::SubtitleTrackEditing {

using namespace SubtitleTrackOrder;

namespace {

void appendUnique(std::vector<platform::Uuid>& into, const std::vector<platform::Uuid>& ids) {
    for (const auto& id : ids)
        if (std::find(into.begin(), into.end(), id) == into.end()) into.push_back(id);
}

// The first selected cue survives with the span and joined text of all; the others go.
// Gives the survivor's id and the removed ids.
std::pair<platform::Uuid, std::vector<platform::Uuid>> mergeInto(SubtitleDocumentModel& doc,
                                                                 const std::unordered_set<platform::Uuid>& ids) {
    std::vector<SubtitleCue> selected;
    std::size_t survivorAt = doc.cues.size();
    for (std::size_t i = 0; i < doc.cues.size(); ++i) {
        if (!ids.contains(doc.cues[i].id)) continue;
        if (selected.empty()) survivorAt = i;
        selected.push_back(doc.cues[i]);
    }
    double start = selected.front().start, end = selected.front().end;
    std::string text;
    for (const SubtitleCue& cue : selected) {
        start = std::min(start, cue.start);
        end = std::max(end, cue.end);
        if (cue.text.empty()) continue;
        if (!text.empty()) text += ' ';
        text += cue.text;
    }
    SubtitleCue& survivor = doc.cues[survivorAt];
    survivor.words = SubtitleCueWords::merged(selected, start);
    survivor.start = start;
    survivor.end = end;
    survivor.text = std::move(text);
    std::vector<platform::Uuid> removed;
    for (std::size_t i = 1; i < selected.size(); ++i) removed.push_back(selected[i].id);
    const platform::Uuid survivorID = survivor.id;
    std::erase_if(doc.cues, [&](const SubtitleCue& c) { return c.id != survivorID && ids.contains(c.id); });
    sortByTime(doc);
    return {survivorID, removed};
}

}  // namespace

bool splitCue(const platform::Uuid& cueID, double at, const platform::Uuid& secondID,
              const std::optional<std::pair<std::string, std::string>>& texts, SubtitleDocumentModel& original,
              SubtitleCompanion& companion) {
    // Copies: the caller may pass the id of a cue that the insertion below moves.
    const platform::Uuid id = cueID, newID = secondID;
    const bool inOriginal = find(original, id) != nullptr;
    SubtitleDocumentModel* doc = inOriginal ? &original : (companion.translation ? &*companion.translation : nullptr);
    if (!doc) return false;
    auto it = std::find_if(doc->cues.begin(), doc->cues.end(), [&](const SubtitleCue& c) { return c.id == id; });
    if (it == doc->cues.end() || !(it->start < at && at < it->end)) return false;

    SubtitleCue second = *it;
    second.id = newID;
    second.start = at;
    if (texts) {
        auto words = SubtitleCueWords::split(*it, texts->first, texts->second, at);
        it->text = texts->first;
        it->words = std::move(words.first);
        second.text = texts->second;
        second.words = std::move(words.second);
    } else {
        second.text.clear();
        second.words.reset();
    }
    it->end = at;
    doc->cues.insert(it + 1, std::move(second));
    doc->reindex();

    if (inOriginal) {
        auto meta = companion.cueMeta.find(id);
        CueMeta halves = meta == companion.cueMeta.end() ? CueMeta{} : meta->second;
        halves.recognitionConfidence.reset();
        companion.cueMeta.insert_or_assign(id, halves);
        companion.cueMeta.insert_or_assign(newID, halves);
    } else if (auto link = companion.translationLinks.find(id); link != companion.translationLinks.end()) {
        TranslationLink halves = link->second;
        halves.restructured = true;
        companion.translationLinks.insert_or_assign(id, halves);
        companion.translationLinks.insert_or_assign(newID, halves);
    }
    if (companion.hiddenCueIDs.contains(id)) companion.hiddenCueIDs.insert(newID);
    return true;
}

bool mergeCues(const std::unordered_set<platform::Uuid>& selection, SubtitleDocumentModel& original,
               SubtitleCompanion& companion) {
    const std::unordered_set<platform::Uuid> ids = selection;
    const auto count = [&](const SubtitleDocumentModel& doc) {
        return std::count_if(doc.cues.begin(), doc.cues.end(), [&](const SubtitleCue& c) { return ids.contains(c.id); });
    };
    const auto inOriginal = count(original);
    const auto inTranslation = companion.translation ? count(*companion.translation) : 0;
    const bool mergeOriginal = inOriginal >= 2 && inTranslation == 0;
    if (!mergeOriginal && !(inTranslation >= 2 && inOriginal == 0)) return false;

    // Links of the translation cues, gathered before any changes: survivor first, then the others.
    SubtitleDocumentModel& doc = mergeOriginal ? original : *companion.translation;
    std::vector<TranslationLink> collected;
    if (!mergeOriginal)
        for (const SubtitleCue& cue : doc.cues)
            if (ids.contains(cue.id))
                if (auto link = companion.translationLinks.find(cue.id); link != companion.translationLinks.end())
                    collected.push_back(link->second);

    const auto [survivor, removed] = mergeInto(doc, ids);

    bool allHidden = companion.hiddenCueIDs.contains(survivor);
    for (const auto& id : removed) allHidden = companion.hiddenCueIDs.erase(id) > 0 && allHidden;
    if (!allHidden) companion.hiddenCueIDs.erase(survivor);

    const std::unordered_set<platform::Uuid> gone(removed.begin(), removed.end());
    if (mergeOriginal) {
        CueMeta meta;
        if (auto it = companion.cueMeta.find(survivor); it != companion.cueMeta.end()) meta = it->second;
        meta.recognitionConfidence.reset();
        companion.cueMeta.insert_or_assign(survivor, meta);
        for (const auto& id : removed) companion.cueMeta.erase(id);
        for (auto& [cueID, link] : companion.translationLinks) {
            if (std::none_of(link.sourceIDs.begin(), link.sourceIDs.end(), [&](const auto& s) { return gone.contains(s); }))
                continue;
            std::vector<platform::Uuid> sources;
            for (const auto& s : link.sourceIDs) appendUnique(sources, {gone.contains(s) ? survivor : s});
            link.sourceIDs = std::move(sources);
        }
        return true;
    }
    for (const auto& id : removed) companion.translationLinks.erase(id);
    if (collected.empty()) return true;
    TranslationLink merged;
    merged.restructured = true;
    for (const TranslationLink& link : collected) {
        appendUnique(merged.sourceIDs, link.sourceIDs);
        merged.timeEdited = merged.timeEdited || link.timeEdited;
        merged.textEdited = merged.textEdited || link.textEdited;
    }
    companion.translationLinks.insert_or_assign(survivor, std::move(merged));
    return true;
}

}  // namespace tavlen::SubtitleTrackEditing
