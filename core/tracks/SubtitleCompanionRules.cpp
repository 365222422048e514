/*
 * Keeps a translation track consistent with the original track it accompanies. Translation cues
 * point at original cues through links, while metadata and hidden flags are keyed by cue id, so a
 * shared id between the tracks has to be resolved first. splitMirroredTranslation turns shared ids
 * into links; normalize only separates the ids and prunes entries whose cue is gone. The remaining
 * queries read coverage, staleness and manual edits from the links and change nothing.
 */
#include "core/subtitles/SubtitleSerializer.h"
#include "core/tracks/SubtitleCompanion.h"

#include "platform/text/CanonicalEquivalence.h"

#include <utility>

namespace tavlen {

namespace {
// An absent translation gives an empty set, which makes normalize drop every link.
std::unordered_set<platform::Uuid> translationCueIDs(const SubtitleCompanion& c) {
    std::unordered_set<platform::Uuid> ids;
    if (c.translation) {
        ids.reserve(c.translation->cues.size());
        for (const SubtitleCue& cue : c.translation->cues) ids.insert(cue.id);
    }
    return ids;
}
}  // namespace

void SubtitleCompanion::normalize(const std::unordered_set<platform::Uuid>& originalCueIDs, const NewID& newID) {
    if (translation) {
        for (SubtitleCue& cue : translation->cues) {
            if (!originalCueIDs.contains(cue.id)) continue;
            const platform::Uuid old = cue.id;
            cue.id = newID();
            // Metadata and hidden flags under the shared id stay: they belong to the original cue.
            if (auto link = std::as_const(translationLinks).find(old); link != translationLinks.end()) {
                // The link is copied out before the erase ends the iterator's validity, then filed
                // under the new id. If two translation cues share one old id, the first takes the
                // link and the second ends up with none.
                TranslationLink moved = link->second;
                translationLinks.erase(link);
                translationLinks.insert_or_assign(cue.id, std::move(moved));
            } else {
                translationLinks.erase(cue.id);
            }
        }
        if (translation->cues.empty()) translation.reset();
    }
    // Taken after the ids change: a set built earlier would hold the old ids, and the links just
    // moved would be erased as orphans.
    const std::unordered_set<platform::Uuid> translated = translationCueIDs(*this);
    erase_if(translationLinks, [&](const auto& entry) { return !translated.contains(entry.first); });
    std::erase_if(cueMeta, [&](const auto& entry) { return !originalCueIDs.contains(entry.first); });
    // A hidden flag may belong to either track, so it goes only when neither has the id.
    std::erase_if(hiddenCueIDs, [&](const platform::Uuid& id) { return !originalCueIDs.contains(id) && !translated.contains(id); });
}

void SubtitleCompanion::splitMirroredTranslation(const SubtitleDocumentModel* original, const NewID& newID) {
    // Without an original this map stays empty: no cue counts as a mirror, and the links are
    // merely reduced to those of existing translation cues.
    std::unordered_map<platform::Uuid, const SubtitleCue*> byID;
    if (original)
        for (const SubtitleCue& cue : original->cues) byID.try_emplace(cue.id, &cue);
    if (translation) {
        std::unordered_map<platform::Uuid, TranslationLink> links;
        for (SubtitleCue& cue : translation->cues) {
            auto source = byID.find(cue.id);
            if (source == byID.end()) {
                // Not a mirror: a cue of the translation's own, kept with whatever link it has.
                if (auto kept = translationLinks.find(cue.id); kept != translationLinks.end())
                    links.insert_or_assign(cue.id, kept->second);
                continue;
            }
            const platform::Uuid old = cue.id;
            auto meta = cueMeta.find(old);
            const bool stale = meta != cueMeta.end() && meta->second.translationStale;
            cue.id = newID();
            TranslationLink link;
            link.sourceIDs = {old};
            // A stale translation keeps no source text, so it still reads as stale.
            if (!stale) link.sourceText = source->second->text;
            links.insert_or_assign(cue.id, std::move(link));
        }
        translationLinks = std::move(links);
        translation->reindex();
        if (translation->cues.empty()) translation.reset();
    }
    // Staleness is read from the links from here on, so the old flags are cleared, even when there
    // is no translation.
    for (auto& [id, meta] : cueMeta) meta.translationStale = false;
}

std::unordered_set<platform::Uuid> SubtitleCompanion::coveredSourceIDs() const {
    std::unordered_set<platform::Uuid> covered;
    if (!translation) return covered;
    // Walks the cues rather than the links, so a link left without its cue covers nothing.
    for (const SubtitleCue& cue : translation->cues) {
        auto link = translationLinks.find(cue.id);
        if (link != translationLinks.end()) covered.insert(link->second.sourceIDs.begin(), link->second.sourceIDs.end());
    }
    return covered;
}

bool SubtitleCompanion::isTranslationStale(const platform::Uuid& id, const SubtitleDocumentModel* original) const {
    auto link = translationLinks.find(id);
    if (link == translationLinks.end() || !link->second.followsSource() || !original) return false;
    const platform::Uuid& sourceID = link->second.sourceIDs.front();
    for (const SubtitleCue& cue : original->cues) {
        if (cue.id != sourceID) continue;
        // Canonical equivalence keeps a composed é and an e with a combining accent from counting
        // as a change of the source.
        return !link->second.sourceText || !platform::text::canonicallyEquivalent(*link->second.sourceText, cue.text);
    }
    // The source cue is gone, so there is no text to compare and the translation is not reported
    // as stale.
    return false;
}

std::vector<SubtitleCue> SubtitleCompanion::untranslatedSources(const SubtitleDocumentModel* original) const {
    std::vector<SubtitleCue> out;
    if (!original) return out;
    const auto covered = coveredSourceIDs();
    for (const SubtitleCue& cue : original->cues)
        if (!covered.contains(cue.id) && !SubtitleSerializer::plainText(cue.text).empty()) out.push_back(cue);
    return out;
}

// A translation cue without a link counts as manual work, since nothing ties it to a source.
bool SubtitleCompanion::hasManualTranslationEdits() const {
    if (!translation) return false;
    for (const SubtitleCue& cue : translation->cues) {
        auto link = translationLinks.find(cue.id);
        if (link == translationLinks.end() || link->second.isManual()) return true;
    }
    return false;
}

}  // namespace tavlen
