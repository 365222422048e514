/*
 * Turns the timed words of placed voice clips into subtitle cues and merges them into the
 * project's subtitle track. The track's language is compared first, then the pieces are segmented
 * one by one and assembled into one set of cues. Those cues are inserted into working copies of
 * the document and its companion, skipping the ones that clash. The copies replace the timeline's
 * own only at the end, so the early returns leave the timeline as it was.
 */
#include "Tavlen/ai/voiceover/AIVoiceoverSubtitles.h"

#include "Tavlen/ai/voiceover/AIVoiceChoice.h"

#include "Tavlen/ai/export/AITextLanguage.h"
#include "core/tracks/SubtitleSegmenter.h"
#include "core/tracks/SubtitleTrackEditing.h"
#include "model/timeline/TimelineState.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"

namespace tavlen {

namespace {

// Two cues closer than this still count as touching, not overlapping.
constexpr double kOverlapTolerance = 0.02;
// Fewer characters than this are too few to recognise a language from.
constexpr std::size_t kMinGuessCharacters = 20;

// The language of the existing track, as found; none when it cannot be told.
std::optional<std::string> trackLanguage(const TimelineState& timeline) {
    // A recorded language wins over a guess, however little text the track has.
    if (timeline.subtitleCompanion && timeline.subtitleCompanion->sourceLanguage)
        return timeline.subtitleCompanion->sourceLanguage;
    std::vector<std::string> texts;
    std::string joined;
    // Dereferenced without a check: the caller must have made sure that there is a subtitle track.
    for (const SubtitleCue& cue : timeline.subtitle->cues) {
        texts.push_back(cue.text);
        joined += cue.text;
    }
    if (platform::text::graphemeCount(joined) < kMinGuessCharacters) return std::nullopt;
    return guessTextLanguage(texts);
}

// Both ends get the tolerance. Cues at 0–2 and 1.99–3 only touch, since 1.99 is not below 1.98; at
// 0–2 and 1.9–3 they overlap.
bool overlaps(const SubtitleCue& a, const SubtitleCue& b) {
    return a.start < b.end - kOverlapTolerance && b.start < a.end - kOverlapTolerance;
}

}  // namespace

AIVoiceoverSubtitles::Result AIVoiceoverSubtitles::add(const std::vector<Piece>& pieces, const std::string& language,
                                                       const SubtitleSegmentationConfig& config, TimelineState& timeline) {
    Result result;
    if (timeline.subtitle && !timeline.subtitle->cues.empty()) {
        // A track whose language cannot be told does not block the voice-over. The found language
        // is reduced to its primary part because `language` is already a base code.
        if (const auto found = trackLanguage(timeline); found && AIVoiceChoice::primaryLanguage(*found) != language) {
            result.note = "The subtitle track is in " + *found + " and the voiceover is in " + language +
                          "; a project has one subtitle track per language, so no subtitles were added.";
            return result;
        }
    }

    std::vector<SubtitleClipWindow> windows;
    std::vector<SegmentedSubtitles> segmented;
    windows.reserve(pieces.size());
    segmented.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        // One window and one segmented result are added per piece, so equal indexes in the two
        // lists belong to the same clip when assemble takes them together.
        windows.emplace_back(piece.clipID, "voiceover-" + piece.clipID.toString(), 0.0, piece.duration,
                             piece.timelineStart, 1.0, piece.laneRank);
        segmented.push_back(SubtitleSegmenter::segment(piece.words, windows.back(), config));
    }
    const GeneratedSubtitles assembled = SubtitleSegmenter::assemble(segmented, windows, config);
    if (assembled.document.cues.empty()) return result;

    SubtitleDocumentModel document = timeline.subtitle ? *timeline.subtitle : SubtitleDocumentModel();
    SubtitleCompanion companion = timeline.subtitleCompanion.value_or(SubtitleCompanion{});

    for (const SubtitleCue& made : assembled.document.cues) {
        bool clash = false;
        // The search runs over the working copy, which grows as cues are inserted, so a made cue
        // is also held against those added earlier in this call.
        for (const SubtitleCue& existing : document.cues)
            if (overlaps(made, existing)) {
                clash = true;
                break;
            }
        if (clash) {
            ++result.skipped;
            continue;
        }
        SubtitleCue cue = made;
        // The cue gets a new id for the track, while the assembled metadata is still looked up
        // below under the old one, made.id.
        cue.id = platform::Uuid::random();
        const auto id = SubtitleTrackEditing::insertCue(cue, SubtitleTrack::original, document, companion);
        // A cue that insertCue turns down is left out of both the added list and the skipped
        // count.
        if (!id) continue;
        result.added.push_back(*id);
        CueMeta meta;
        meta.origin = CueOrigin::generated;
        if (const auto it = assembled.meta.find(made.id); it != assembled.meta.end())
            meta.provenance = it->second.provenance;
        // Stored under the id that insertCue returned, the same one reported in the result.
        companion.cueMeta[*id] = meta;
    }

    // A language already recorded is kept, and a call that added nothing does not label the track.
    if (!companion.sourceLanguage && !result.added.empty()) companion.sourceLanguage = language;
    timeline.subtitle = std::move(document);
    // A companion with nothing worth saving is removed instead of being stored empty.
    if (companion.hasPersistentData()) timeline.subtitleCompanion = std::move(companion);
    else timeline.subtitleCompanion.reset();
    return result;
}

}  // namespace tavlen
