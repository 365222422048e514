/*
 * Edits are applied directly to the original document and to the companion, which holds the
 * translation and the records kept by cue id. Text and time edits of a single cue try the original
 * first and touch the translation only if the id is not there, whereas the bulk retimings run over
 * both tracks. After a change, the matching record is updated: metadata for an original cue's
 * text, the translation link for a translated cue. Edits that move, add or remove cues also
 * restore the order or numbering before they return.
 */
#include "core/tracks/SubtitleTrackEditing.h"

#include "core/subtitles/SubtitleCueWords.h"
#include "core/tracks/SubtitleTrackOrder.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tavlen::SubtitleTrackEditing {

using namespace SubtitleTrackOrder;

namespace {

void markTimeEdited(SubtitleCompanion& companion, const platform::Uuid& id) {
    companion.translationLinks.update(id, [](TranslationLink& link) { link.timeEdited = true; });
}

// A cue the user made or changed carries no recognition confidence.
CueMeta& editedMeta(SubtitleCompanion& companion, const platform::Uuid& id) {
    // The lookup creates an entry for a cue that had no metadata, so the caller can set the origin
    // straight away.
    CueMeta& meta = companion.cueMeta[id];
    meta.recognitionConfidence.reset();
    return meta;
}

// The shared step of setStarts and setTimings: changes the document's cues that have an
// entry, re-sorts when any changed, and gives the ids of the changed cues.
template <class Entry, class Apply>
std::vector<platform::Uuid> retimeEach(SubtitleDocumentModel& doc, const std::unordered_map<platform::Uuid, Entry>& map,
                                       Apply apply) {
    // Ids are collected instead of pointers or positions, since the sort below moves the cues.
    std::vector<platform::Uuid> changed;
    for (SubtitleCue& cue : doc.cues) {
        auto it = map.find(cue.id);
        // apply reports whether it altered the cue, so an entry that repeats the current values
        // causes neither a sort nor a time-edited mark.
        if (it != map.end() && apply(cue, it->second)) changed.push_back(cue.id);
    }
    if (!changed.empty()) sortByTime(doc);
    return changed;
}

// An id present in both tracks is retimed in both. Only the translation's changes leave a mark;
// the original's metadata stays as it was, including its confidence.
template <class Entry, class Apply>
void retimeBoth(const std::unordered_map<platform::Uuid, Entry>& map, SubtitleDocumentModel& original,
                SubtitleCompanion& companion, Apply apply) {
    if (map.empty()) return;
    retimeEach(original, map, apply);
    if (!companion.translation) return;
    for (const auto& id : retimeEach(*companion.translation, map, apply)) markTimeEdited(companion, id);
}

// No list and an empty list are different values here, so swapping one for the other counts as a
// change.
bool sameWords(const std::optional<std::vector<SubtitleCueWord>>& a, const std::optional<std::vector<SubtitleCueWord>>& b) {
    return a == b;
}

}  // namespace

// An id present in both tracks is reported as the original's.
std::optional<SubtitleTrack> track(const platform::Uuid& cueID, const SubtitleDocumentModel& original,
                                   const SubtitleCompanion& companion) {
    if (find(original, cueID)) return SubtitleTrack::original;
    if (companion.translation && find(*companion.translation, cueID)) return SubtitleTrack::translation;
    return std::nullopt;
}

void setTexts(const std::vector<std::pair<platform::Uuid, std::string>>& texts, SubtitleDocumentModel& original,
              SubtitleCompanion& companion) {
    if (texts.empty()) return;
    // The first cue of each id, as a search finds it.
    auto index = [](SubtitleDocumentModel& doc) {
        std::unordered_map<platform::Uuid, std::size_t> at;
        at.reserve(doc.cues.size());
        // emplace leaves an existing key alone, which is what keeps the first of two cues sharing
        // an id.
        for (std::size_t i = 0; i < doc.cues.size(); ++i) at.emplace(doc.cues[i].id, i);
        return at;
    };
    // The positions stay valid through the whole loop because it rewrites texts and words but
    // never adds, removes or moves a cue.
    const auto inOriginal = index(original);
    std::unordered_map<platform::Uuid, std::size_t> inTranslation;
    if (companion.translation) inTranslation = index(*companion.translation);
    const auto retext = [](SubtitleCue& cue, const std::string& text) {
        if (cue.text == text) return false;
        // The realignment needs the old text as well as the new, so it has to run before the text
        // is replaced.
        cue.words = SubtitleCueWords::realigned(cue.words, cue.text, text, false);
        cue.text = text;
        return true;
    };
    // Entries take effect in list order, and an id listed twice ends with its last text. A
    // translation's link records the source text as it stands at that moment, so an original
    // rewritten further down the list is not yet reflected in it.
    for (const auto& [id, text] : texts) {
        if (const auto it = inOriginal.find(id); it != inOriginal.end()) {
            if (retext(original.cues[it->second], text)) editedMeta(companion, id).origin = CueOrigin::editedManually;
            continue;
        }
        const auto it = inTranslation.find(id);
        // The checks run from left to right, so the position is used only once the translation and
        // the cue are known to exist, and an unchanged text never reaches the link.
        if (!companion.translation || it == inTranslation.end() || !retext(companion.translation->cues[it->second], text))
            continue;
        companion.translationLinks.update(id, [&](TranslationLink& link) {
            link.textEdited = true;
            // A translation that follows one source counts as up to date with it again.
            if (!link.followsSource()) return;
            if (const auto source = inOriginal.find(link.sourceIDs.front()); source != inOriginal.end())
                link.sourceText = original.cues[source->second].text;
        });
    }
}

// The finite checks are not covered by the comparisons: an infinite end would pass as being after
// the start.
bool timesAreUsable(double start, double end) {
    return std::isfinite(start) && std::isfinite(end) && start >= 0 && end > start;
}

// The operations copy the ids they are given first: a caller may pass the id of a cue that the
// edit then moves or reallocates.
void setTime(const platform::Uuid& cueID, double start, double end, SubtitleDocumentModel& original,
             SubtitleCompanion& companion) {
    const platform::Uuid id = cueID;
    // Gives nothing when the document lacks the cue, false when the times were already these, and
    // true when they changed.
    const auto retime = [&](SubtitleDocumentModel& doc) {
        SubtitleCue* cue = find(doc, id);
        if (!cue) return std::optional<bool>();
        // The old times are saved for two uses: keeping the words in place, and the comparison
        // after the sort, when the pointer may stand at a different cue.
        const double oldStart = cue->start, oldEnd = cue->end;
        cue->start = start;
        cue->end = end;
        keepWordsInPlace(*cue, oldStart, oldEnd);
        sortByTime(doc);
        return std::optional<bool>(start != oldStart || end != oldEnd);
    };
    // This asks whether the cue was found, not whether it changed, so an original cue set to its
    // present times also ends the search.
    if (retime(original)) return;  // the translation does not follow
    if (!companion.translation) return;
    if (auto changed = retime(*companion.translation); changed && *changed) markTimeEdited(companion, id);
}

void setText(const platform::Uuid& cueID, const std::string& newText, SubtitleDocumentModel& original,
             SubtitleCompanion& companion) {
    const platform::Uuid id = cueID;
    const std::string text = newText;
    // The result has three states, as in setTime: not found, found but unchanged, and changed.
    // Only the first lets the search go on to the translation.
    const auto retext = [&](SubtitleDocumentModel& doc) {
        SubtitleCue* cue = find(doc, id);
        if (!cue) return std::optional<bool>();
        if (cue->text == text) return std::optional<bool>(false);
        cue->words = SubtitleCueWords::realigned(cue->words, cue->text, text, false);
        cue->text = text;
        return std::optional<bool>(true);
    };
    if (auto changed = retext(original)) {
        if (*changed) editedMeta(companion, id).origin = CueOrigin::editedManually;
        return;
    }
    // Not found and unchanged are treated alike here, as neither may mark the link as edited.
    if (!companion.translation || !retext(*companion.translation).value_or(false)) return;
    companion.translationLinks.update(id, [&](TranslationLink& link) {
        link.textEdited = true;
        // A translation that follows one source counts as up to date with it again.
        if (!link.followsSource()) return;
        if (const SubtitleCue* source = find(original, link.sourceIDs.front())) link.sourceText = source->text;
    });
}

void removeCues(const std::unordered_set<platform::Uuid>& selection, SubtitleDocumentModel& original,
                SubtitleCompanion& companion) {
    const std::unordered_set<platform::Uuid> ids = selection;
    // Numbered afterwards even when nothing went, and an empty translation goes even for an
    // empty set: a removal always leaves both tracks in order.
    const auto drop = [&](SubtitleDocumentModel& doc) {
        std::erase_if(doc.cues, [&](const SubtitleCue& c) { return ids.contains(c.id); });
        doc.reindex();
    };
    drop(original);
    if (companion.translation) {
        drop(*companion.translation);
        if (companion.translation->cues.empty()) companion.translation.reset();
    }
    // The records are erased by id alone, whichever track the cue was in, and also for an id that
    // neither track holds.
    for (const auto& id : ids) {
        companion.cueMeta.erase(id);
        companion.translationLinks.erase(id);
        companion.hiddenCueIDs.erase(id);
    }
}

std::optional<platform::Uuid> insertCue(double time, double duration, const platform::Uuid& id, SubtitleTrack into,
                                        SubtitleDocumentModel& original, SubtitleCompanion& companion) {
    // Written as a negation so that a duration that is not a number is refused as well.
    if (!(duration > 0)) return std::nullopt;
    SubtitleCue cue;
    cue.id = id;
    // The length is kept when the start is raised to 0: a time of -1 with a duration of 2 gives 0
    // to 2. The other overload then checks the result, and refuses it if the duration was too
    // small to move the end past the start.
    cue.start = std::max(time, 0.0);
    cue.end = cue.start + duration;
    return insertCue(cue, into, original, companion);
}

std::optional<platform::Uuid> insertCue(const SubtitleCue& newCue, SubtitleTrack into, SubtitleDocumentModel& original,
                                        SubtitleCompanion& companion) {
    const SubtitleCue cue = newCue;
    if (!(cue.start < cue.end)) return std::nullopt;
    if (into == SubtitleTrack::original) {
        insertInOrder(original, cue);
        CueMeta meta;
        meta.origin = CueOrigin::editedManually;
        // Replaces any metadata already stored under this id, so nothing from an earlier cue
        // carries over.
        companion.cueMeta.insert_or_assign(cue.id, meta);
        return cue.id;
    }
    // The translation is created on demand, after the refusal above, so a refused cue does not
    // leave an empty translation behind. It takes the original's format.
    if (!companion.translation) {
        SubtitleDocumentModel made;
        made.format = original.format;
        companion.translation = std::move(made);
    }
    insertInOrder(*companion.translation, cue);
    // The new cue is linked to the original cue that bestOverlap picks for its span, with that
    // cue's current text recorded. When there is none, the cue stays in the translation without a
    // new link.
    if (const SubtitleCue* source = bestOverlap(original, cue.start, cue.end)) {
        TranslationLink link;
        link.sourceIDs = {source->id};
        link.sourceText = source->text;
        link.restructured = true;
        companion.translationLinks.insert_or_assign(cue.id, std::move(link));
    }
    return cue.id;
}

void setStarts(const std::unordered_map<platform::Uuid, double>& starts, SubtitleDocumentModel& original,
               SubtitleCompanion& companion) {
    retimeBoth(starts, original, companion, [](SubtitleCue& cue, double value) {
        const double s = std::max(value, 0.0);
        if (s == cue.start) return false;
        // The end is computed while the old start is still in place, since the length depends on
        // it: a cue at 4 to 6 moved to 1 ends at 3. Word times are relative to the start, so they
        // need no change.
        cue.end = s + (cue.end - cue.start);
        cue.start = s;
        return true;
    });
}

void setTimings(const std::unordered_map<platform::Uuid, Timing>& timings, SubtitleDocumentModel& original,
                SubtitleCompanion& companion) {
    retimeBoth(timings, original, companion, [](SubtitleCue& cue, const Timing& t) {
        const double s = std::max(t.start, 0.0);
        // An end before the start is raised to it, so 3 to 2 becomes a cue of no length at 3,
        // which insertCue would refuse.
        const double e = std::max(t.end, s);
        // The comparison uses the limited values, so a start of -1 for a cue already at 0 does not
        // count as a change by itself.
        if (s == cue.start && e == cue.end && sameWords(t.words, cue.words)) return false;
        cue.start = s;
        cue.end = e;
        cue.words = t.words;
        return true;
    });
}

}  // namespace tavlen::SubtitleTrackEditing
