// Splitting one cue in two and merging cues of one track, with their metadata, links and
// hidden flags.
#include "core/coding/TextLimit.h"
#include "core/subtitles/SubtitleCueWords.h"
#include "core/tracks/SubtitleTrackEditing.h"
#include "core/tracks/SubtitleTrackOrder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace tavlen::SubtitleTrackEditing {

using namespace SubtitleTrackOrder;

namespace {

void appendUnique(std::vector<platform::Uuid>& into, const std::vector<platform::Uuid>& ids) {
    for (const auto& id : ids)
        if (std::find(into.begin(), into.end(), id) == into.end()) into.push_back(id);
}

// A set of cue ids tested against every cue and link of a document: a sorted list, compared
// directly while it is short, so a test costs a few compares instead of hashing each id.
class IDList {
public:
    template <class Range>
    explicit IDList(const Range& ids) : ids_(ids.begin(), ids.end()) {
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    }
    [[gnu::always_inline]] bool contains(const platform::Uuid& id) const {
        if (ids_.size() > 8) return std::binary_search(ids_.begin(), ids_.end(), id);
        // Two word compares, not a library call: the walk over every link stays free to run ahead.
        const auto a = words(id);
        for (const auto& listed : ids_)
            if (words(listed) == a) return true;
        return false;
    }
    bool empty() const { return ids_.empty(); }

private:
    static std::array<std::uint64_t, 2> words(const platform::Uuid& id) {
        std::array<std::uint64_t, 2> w;
        std::memcpy(w.data(), id.bytes().data(), sizeof w);
        return w;
    }
    std::vector<platform::Uuid> ids_;
};

// Positions, in document order, of the cues whose ids are listed.
std::vector<std::size_t> positionsOf(const SubtitleDocumentModel& doc, const IDList& ids) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < doc.cues.size(); ++i)
        if (ids.contains(doc.cues[i].id)) at.push_back(i);
    return at;
}

// The characters of the joined text of the cues at `at`: the texts that are not empty, one space
// between each two.
std::size_t joinedCharacters(const SubtitleDocumentModel& doc, const std::vector<std::size_t>& at) {
    std::size_t characters = 0, joined = 0;
    for (std::size_t i : at) {
        if (doc.cues[i].text.empty()) continue;
        characters += TextLimit::characters(doc.cues[i].text) + (joined++ > 0);
    }
    return characters;
}

// What a merge of the selection joins: the cues of one track at least two of which are
// selected, none of the other track's. Nothing for a selection that is no merge.
struct MergeTarget {
    bool original = true;
    std::vector<std::size_t> at;
};
std::optional<MergeTarget> mergeTarget(const IDList& ids, const SubtitleDocumentModel& original,
                                       const SubtitleCompanion& companion) {
    std::vector<std::size_t> inOriginal = positionsOf(original, ids);
    std::vector<std::size_t> inTranslation =
        companion.translation ? positionsOf(*companion.translation, ids) : std::vector<std::size_t>{};
    if (inOriginal.size() >= 2 && inTranslation.empty()) return MergeTarget{true, std::move(inOriginal)};
    if (inTranslation.size() >= 2 && inOriginal.empty()) return MergeTarget{false, std::move(inTranslation)};
    return std::nullopt;
}

// The first selected cue survives with the span and joined text of all; the others go.
// Gives the survivor's id and the removed ids.
std::pair<platform::Uuid, std::vector<platform::Uuid>> mergeInto(SubtitleDocumentModel& doc,
                                                                 const std::vector<std::size_t>& at) {
    std::vector<SubtitleCue> selected;
    selected.reserve(at.size());
    for (std::size_t i : at) selected.push_back(doc.cues[i]);
    double start = selected.front().start, end = selected.front().end;
    std::string text;
    for (const SubtitleCue& cue : selected) {
        start = std::min(start, cue.start);
        end = std::max(end, cue.end);
        if (cue.text.empty()) continue;
        if (!text.empty()) text += ' ';
        text += cue.text;
    }
    SubtitleCue& survivor = doc.cues[at.front()];
    survivor.words = SubtitleCueWords::merged(selected, start);
    survivor.start = start;
    survivor.end = end;
    survivor.text = std::move(text);
    std::vector<platform::Uuid> removed;
    for (std::size_t i = 1; i < selected.size(); ++i) removed.push_back(selected[i].id);
    const platform::Uuid survivorID = survivor.id;
    // Only the cues from the first removed one onwards move; a cue that shares the survivor's id stays.
    std::size_t out = at[1], next = 1;
    for (std::size_t i = at[1]; i < doc.cues.size(); ++i) {
        if (next < at.size() && at[next] == i) {
            ++next;
            if (doc.cues[i].id != survivorID) continue;
        }
        if (out != i) doc.cues[out] = std::move(doc.cues[i]);
        ++out;
    }
    doc.cues.erase(doc.cues.begin() + static_cast<std::ptrdiff_t>(out), doc.cues.end());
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
    } else if (auto link = std::as_const(companion.translationLinks).find(id); link != companion.translationLinks.end()) {
        TranslationLink halves = link->second;
        halves.restructured = true;
        companion.translationLinks.insert_or_assign(id, halves);
        companion.translationLinks.insert_or_assign(newID, halves);
    }
    if (companion.hiddenCueIDs.contains(id)) companion.hiddenCueIDs.insert(newID);
    return true;
}

std::optional<std::size_t> mergedCharacters(const std::unordered_set<platform::Uuid>& selection,
                                            const SubtitleDocumentModel& original, const SubtitleCompanion& companion) {
    const std::optional<MergeTarget> target = mergeTarget(IDList(selection), original, companion);
    if (!target) return std::nullopt;
    return joinedCharacters(target->original ? original : *companion.translation, target->at);
}

bool mergeCues(const std::unordered_set<platform::Uuid>& selection, SubtitleDocumentModel& original,
               SubtitleCompanion& companion) {
    const std::optional<MergeTarget> target = mergeTarget(IDList(selection), original, companion);
    if (!target) return false;
    const bool mergeOriginal = target->original;
    SubtitleDocumentModel& doc = mergeOriginal ? original : *companion.translation;
    if (joinedCharacters(doc, target->at) > TextLimit::mostCharacters) return false;

    // Links of the translation cues, gathered before any changes: survivor first, then the others.
    std::vector<TranslationLink> collected;
    const TranslationLinks& links = companion.translationLinks;
    if (!mergeOriginal)
        for (std::size_t i : target->at)
            if (auto link = links.find(doc.cues[i].id); link != links.end()) collected.push_back(link->second);

    const auto [survivor, removed] = mergeInto(doc, target->at);

    bool allHidden = companion.hiddenCueIDs.contains(survivor);
    for (const auto& id : removed) allHidden = companion.hiddenCueIDs.erase(id) > 0 && allHidden;
    if (!allHidden) companion.hiddenCueIDs.erase(survivor);

    const IDList gone(removed);
    if (mergeOriginal) {
        CueMeta meta;
        if (auto it = companion.cueMeta.find(survivor); it != companion.cueMeta.end()) meta = it->second;
        meta.recognitionConfidence.reset();
        companion.cueMeta.insert_or_assign(survivor, meta);
        for (const auto& id : removed) companion.cueMeta.erase(id);
        // Only the links that name a removed cue change: the index names them.
        std::vector<platform::Uuid> naming;
        for (const auto& id : removed) appendUnique(naming, companion.translationLinks.naming(id));
        for (const auto& cueID : naming)
            // A copy: clang before 16 cannot capture a structured binding.
            companion.translationLinks.update(cueID, [&, kept = survivor](TranslationLink& link) {
                std::vector<platform::Uuid> sources;
                for (const auto& s : link.sourceIDs) appendUnique(sources, {gone.contains(s) ? kept : s});
                link.sourceIDs = std::move(sources);
            });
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
