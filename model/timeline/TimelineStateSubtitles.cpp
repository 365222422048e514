// The subtitle side of a timeline state: which cues each track has and shows, in which
// order, and the one entry through which every change of cues runs.
#include "model/timeline/TimelineState.h"

#include "core/tracks/SubtitleOverlap.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <limits>

namespace tavlen {

namespace {

// Hides that the two tracks are stored differently: the original directly in the state, the
// translation inside the companion, so resetting the companion also drops the translation. The
// pointer leads into the state and must not be kept across a change of either document.
const SubtitleDocumentModel* trackDocument(const TimelineState& state, bool translation) {
    if (!translation) return state.subtitle ? &*state.subtitle : nullptr;
    if (state.subtitleCompanion && state.subtitleCompanion->translation) return &*state.subtitleCompanion->translation;
    return nullptr;
}

}  // namespace

// Returns a copy in stored order, hidden cues included. An empty result doesn't tell a missing
// document from one without cues.
std::vector<SubtitleCue> TimelineState::subtitleCues(bool translation) const {
    const SubtitleDocumentModel* document = trackDocument(*this, translation);
    return document ? document->cues : std::vector<SubtitleCue>{};
}

// Original cues come first, then the translation's, with no sorting by time across the two.
std::vector<SubtitleCue> TimelineState::allSubtitleCues() const {
    std::vector<SubtitleCue> out = subtitleCues(false);
    if (const SubtitleDocumentModel* translated = trackDocument(*this, true))
        out.insert(out.end(), translated->cues.begin(), translated->cues.end());
    return out;
}

// The original track is searched first, so it wins if both hold the id. The result points into the
// state and is good only until the cues change.
const SubtitleCue* TimelineState::subtitleCue(const platform::Uuid& id) const {
    for (bool translation : {false, true})
        if (const SubtitleDocumentModel* document = trackDocument(*this, translation))
            for (const SubtitleCue& cue : document->cues)
                if (cue.id == id) return &cue;
    return nullptr;
}

// The pointer counts as true once a translation document exists, so a translation without cues
// still counts as shown.
bool TimelineState::showsTranslation() const { return !translationHidden && trackDocument(*this, true); }

bool TimelineState::isSubtitleTrackShown(bool translation) const {
    if (translation) return showsTranslation();
    return subtitle && !subtitleHidden;
}

// Empty when neither track is shown, whether through a hidden flag or for want of a document.
std::optional<SubtitleTrackChoice> TimelineState::visibleSubtitleTrackChoice() const {
    const bool original = isSubtitleTrackShown(false);
    const bool translated = isSubtitleTrackShown(true);
    if (original && translated) return SubtitleTrackChoice::bilingual;
    if (original) return SubtitleTrackChoice::original;
    if (translated) return SubtitleTrackChoice::translation;
    return std::nullopt;
}

// Gives the lane order used to sort cues. With two overlay lanes and two audio lanes, the main
// track is 0, the overlays 1 and 2, the audio lanes 3 and 4. A cue without a clip ranks -1, ahead
// of them, and an id found in no lane ranks last.
std::int64_t TimelineState::laneRank(const std::optional<platform::Uuid>& clipID) const {
    if (!clipID) return -1;
    const auto holds = [&](const SharedList<EditClip>& clips) {
        for (const EditClip& c : clips)
            if (c.id == *clipID) return true;
        return false;
    };
    if (holds(mainClips)) return 0;
    for (std::size_t i = 0; i < overlayTracks.size(); ++i)
        if (holds(overlayTracks[i].clips)) return static_cast<std::int64_t>(i) + 1;
    for (std::size_t k = 0; k < audioTracks.size(); ++k)
        if (holds(audioTracks[k].clips)) return static_cast<std::int64_t>(overlayTracks.size() + k) + 1;
    return std::numeric_limits<std::int64_t>::max();
}

std::vector<SubtitleCue> TimelineState::orderedSubtitleCues(bool translation) const {
    // Only original cues carry metadata: translation cues that start together keep their
    // order by cue id.
    static const SubtitleSourceOverlap::MetaMap none;
    const SubtitleSourceOverlap::MetaMap& meta =
        !translation && subtitleCompanion ? subtitleCompanion->cueMeta : none;
    // laneRank scans the clip lists on each call, so its cost grows with the number of clips.
    return SubtitleOverlap::ordered(subtitleCues(translation), meta,
                                    [this](const std::optional<platform::Uuid>& clip) { return laneRank(clip); });
}

// Removing after sorting keeps the remaining cues in order. Only cues hidden one by one are
// dropped: the track's own hidden flag is left to isSubtitleTrackShown.
std::vector<SubtitleCue> TimelineState::visibleSubtitleCues(bool translation) const {
    std::vector<SubtitleCue> cues = orderedSubtitleCues(translation);
    if (subtitleCompanion)
        std::erase_if(cues, [&](const SubtitleCue& c) { return subtitleCompanion->hiddenCueIDs.contains(c.id); });
    return cues;
}

// Works on a copy, so the stored document keeps its hidden cues and its order. reindex must follow
// the replacement of the cues, as it has to work on the filtered list. If each cue is hidden, the
// result is a document without cues, not an empty optional.
std::optional<SubtitleDocumentModel> TimelineState::visibleSubtitleDocument(bool translation) const {
    const SubtitleDocumentModel* document = trackDocument(*this, translation);
    if (!document) return std::nullopt;
    SubtitleDocumentModel shown = *document;
    shown.cues = visibleSubtitleCues(translation);
    shown.reindex();
    return shown;
}

void TimelineState::withSubtitleDocument(bool creatingIfMissing, const SubtitleDocumentChange& change) {
    // The change isn't called at all here, so a caller passing false can't count on it having run.
    if (!subtitle && !creatingIfMissing) return;
    // A new document is an empty SRT track with the default style, titled "Untitled".
    if (!subtitle) subtitle = SubtitleDocumentModel();
    // The change gets a copy, or a blank companion if there is none, so it needn't test for one.
    // The copy is stored or dropped below, once the change has settled what it holds.
    SubtitleCompanion companion = subtitleCompanion.value_or(SubtitleCompanion{});
    change(subtitle.edit(), companion);
    if (companion.hasPersistentData())
        subtitleCompanion = std::move(companion);
    else
        subtitleCompanion.reset();
}

// The companion belongs to the replaced cues: its translation, hidden ids and metadata would refer
// to the old document, so it goes along with the translation's layout. The original's layout, the
// project style and the hidden flags stay.
void TimelineState::attachSubtitle(SubtitleDocumentModel document, std::string url) {
    subtitle = std::move(document);
    subtitleURL = std::move(url);
    subtitleCompanion.reset();
    translationLayout.reset();
}

// Starts from a blank companion so that no translation or hidden id of the former document
// survives, and clears the URL, which belonged to that document.
void TimelineState::installGeneratedSubtitles(SubtitleDocumentModel document, std::optional<std::string> sourceLanguage,
                                              std::optional<GenerationSnapshot> generation,
                                              std::unordered_map<platform::Uuid, CueMeta> cueMeta) {
    subtitle = std::move(document);
    subtitleURL.reset();
    translationLayout.reset();
    SubtitleCompanion companion;
    companion.sourceLanguage = std::move(sourceLanguage);
    companion.origin = SubtitleCompanionOrigin::generated;
    companion.generation = std::move(generation);
    companion.cueMeta = std::move(cueMeta);
    subtitleCompanion = std::move(companion);
}

// Passing true means the change runs even on a timeline without subtitles, and the document then
// exists whatever insertCue returns. The callback runs before withSubtitleDocument returns, so
// capturing the local result by reference works.
std::optional<platform::Uuid> TimelineState::addSubtitleLine(double at, double duration, SubtitleTrack track) {
    std::optional<platform::Uuid> added;
    withSubtitleDocument(true, [&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        added = SubtitleTrackEditing::insertCue(at, duration, platform::Uuid::random(), track, original, companion);
    });
    return added;
}

}  // namespace tavlen
