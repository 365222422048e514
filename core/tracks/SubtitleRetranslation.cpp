/*
 * Selects the original cues to send for translation and writes the returned texts back into the
 * companion. sources and apply use the same scope: everything, or only what is missing or stale.
 * Links tie each translation cue to its source, so apply can refresh cues in place and respect
 * manual edits. It edits a copy of the translation track, but changes links and hidden flags
 * directly, and stores the copy at the end.
 */
#include "core/tracks/SubtitleRetranslation.h"

#include <algorithm>
#include <unordered_set>

#include "core/subtitles/SubtitlePunctuation.h"
#include "core/subtitles/SubtitleSerializer.h"

namespace tavlen::SubtitleRetranslation {

namespace {

void sortByStart(std::vector<SubtitleCue>& cues) {
    std::stable_sort(cues.begin(), cues.end(), [](const SubtitleCue& a, const SubtitleCue& b) { return a.start < b.start; });
}

// followsSource() is tested first because front() needs a source id to exist.
bool follows(const TranslationLink& link, const platform::Uuid& source) {
    return link.followsSource() && link.sourceIDs.front() == source;
}

}  // namespace

std::vector<SubtitleCue> sources(Scope scope, const SubtitleDocumentModel* original, const SubtitleCompanion* companion) {
    std::vector<SubtitleCue> out;
    if (!original) return out;
    std::unordered_set<platform::Uuid> covered, stale;
    // Without a companion there is nothing to compare with, so every cue that has text is
    // selected.
    const bool selective = scope == Scope::missingAndStale && companion;
    if (selective) {
        covered = companion->coveredSourceIDs();
        // A stale result implies that the cue has a link, so the at() lookup below finds it.
        if (companion->translation)
            for (const auto& t : companion->translation->cues)
                if (companion->isTranslationStale(t.id, original))
                    stale.insert(companion->translationLinks.at(t.id).sourceIDs.front());
    }
    for (const auto& cue : original->cues) {
        if (SubtitleSerializer::plainText(cue.text).empty()) continue;
        if (selective && covered.count(cue.id) && !stale.count(cue.id)) continue;
        out.push_back(cue);
    }
    return out;
}

void apply(const Texts& translations, const Texts& snapshot, Scope scope, const SubtitleDocumentModel& original,
           SubtitleCompanion& companion, const NewID& newID) {
    SubtitleDocumentModel working = companion.translation ? *companion.translation : SubtitleDocumentModel{};
    if (!companion.translation) working.format = original.format;
    // A full run discards the old cues with their links and flags, so no earlier manual edit
    // survives it.
    if (scope == Scope::all) {
        for (const auto& c : working.cues) companion.hiddenCueIDs.erase(c.id);
        companion.translationLinks.clear();
        working.cues.clear();
    }
    // Taken once before the loop, so links added or erased below do not alter which sources
    // counted as covered at the start.
    const auto covered = scope == Scope::all ? std::unordered_set<platform::Uuid>{} : companion.coveredSourceIDs();

    for (const auto& source : original.cues) {
        const auto entry = translations.find(source.id);
        if (entry == translations.end()) continue;
        const std::string text = SubtitlePunctuation::strip(entry->second);
        // A translation that strips down to nothing is ignored, leaving a present cue as it is.
        if (text.empty()) continue;
        const auto sent = snapshot.find(source.id);
        // Records the text that was actually sent. If the original was edited meanwhile, the link
        // differs from the current text and the new translation reads as stale.
        const std::string sourceText = sent != snapshot.end() ? sent->second : source.text;

        std::vector<std::size_t> matches;
        for (std::size_t i = 0; i < working.cues.size(); ++i) {
            const auto link = companion.translationLinks.find(working.cues[i].id);
            if (link != companion.translationLinks.end() && follows(link->second, source.id)) matches.push_back(i);
        }
        std::stable_sort(matches.begin(), matches.end(),
                         [&](std::size_t a, std::size_t b) { return working.cues[a].start < working.cues[b].start; });
        if (!matches.empty()) {
            SubtitleCue& first = working.cues[matches.front()];
            TranslationLink& link = companion.translationLinks[first.id];
            first.text = text;
            // Times set by hand stay; otherwise the cue returns to the span of its source.
            if (!link.timeEdited) {
                first.start = source.start;
                first.end = source.end;
            }
            link.sourceText = sourceText;
            link.textEdited = false;
            std::unordered_set<platform::Uuid> removed;
            // The first cue now carries the whole text, so later cues following the same source
            // go, unless their time or text was edited.
            for (std::size_t m = 1; m < matches.size(); ++m) {
                const platform::Uuid id = working.cues[matches[m]].id;
                const TranslationLink& other = companion.translationLinks[id];
                if (other.timeEdited || other.textEdited) continue;
                removed.insert(id);
                companion.translationLinks.erase(id);
                companion.hiddenCueIDs.erase(id);
            }
            // Erased only after the loop, because matches holds positions that an earlier erase
            // would shift.
            std::erase_if(working.cues, [&](const SubtitleCue& c) { return removed.count(c.id) > 0; });
            continue;
        }
        // Reached when no cue follows this source. It may still be covered by a link of another
        // kind, and a new cue would then translate it twice.
        if (scope == Scope::missingAndStale && covered.count(source.id)) continue;
        SubtitleCue cue;
        cue.id = newID();
        cue.index = 0;
        cue.start = source.start;
        cue.end = source.end;
        cue.text = text;
        working.cues.push_back(cue);
        TranslationLink link;
        link.sourceIDs = {source.id};
        link.sourceText = sourceText;
        companion.translationLinks[cue.id] = link;
    }
    // Needed because cues were appended at the end and others may have been given new starts.
    sortByStart(working.cues);
    working.reindex();
    if (working.cues.empty())
        companion.translation.reset();
    else
        companion.translation = std::move(working);
}

}  // namespace tavlen::SubtitleRetranslation
