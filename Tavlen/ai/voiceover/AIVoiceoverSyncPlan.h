#pragma once
// The re-timing of an edit to a new narration, as values: the old paragraphs laid end to end,
// each as long as its narration window; the narration moved onto its span; pictures, titles and
// shapes scaled into the span; subtitle cues timed by their own spoken words; and the checks that
// nothing synchronized overlaps. It computes on timeline copies only: the sync job supplies the
// freeze stills, runs the checks and commits `edit`. Main thread.
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/ai/voiceover/AIVoiceoverSyncInput.h"
#include "core/tracks/SubtitleTrackEditing.h"
#include "core/tracks/TimedWord.h"
#include "model/timeline/TimelineState.h"

#include <unordered_map>
#include <vector>

namespace tavlen {

struct AIClipChange;

struct AIVoiceoverSyncPlan {
    // One paragraph's place on the new timeline.
    struct Span {
        AIVoiceoverSyncInput::Paragraph paragraph;
        double start = 0;
        double end = 0;
        bool operator==(const Span&) const = default;
    };

    // A held last frame still to be made: the picture, the old-timeline time of the frame, the
    // tail's length and where it begins on the new timeline.
    struct Freeze {
        platform::Uuid id;
        double at = 0;
        double duration = 0;
        double start = 0;
        bool operator==(const Freeze&) const = default;
    };

    // What the job measured of one narration clip: the window it plays, the whole file, and the
    // words of the window (seconds from the window's start; empty when no cue follows it).
    struct Audio {
        double sourceDuration = 0;
        double assetDuration = 0;
        std::vector<TimedWord> words;
        bool operator==(const Audio&) const = default;
    };

    using AudioTable = std::unordered_map<platform::Uuid, Audio>;
    using Timings = std::unordered_map<platform::Uuid, SubtitleTrackEditing::Timing>;

    static constexpr double shortestNarration = 0.1;
    static constexpr double shortestClip = 0.1;
    static constexpr double longestStill = 60;
    static constexpr double slowestPicture = 0.1;
    static constexpr double fastestPicture = 8;
    static constexpr double longestFreeze = 60;
    static constexpr double shortestOverlay = 0.2;
    static constexpr std::size_t mostScriptCharacters = 2000;
    static constexpr std::size_t mostHeardCharacters = 4000;

    AIBatchEdit edit;
    std::vector<Span> spans;
    std::vector<Freeze> freezes;

    // The whole plan but the freeze stills. Throws AIToolError; a failure inside a paragraph
    // carries that paragraph's index.
    AIVoiceoverSyncPlan(const AIVoiceoverSyncInput& input, const TimelineState& timeline, const AudioTable& audio);

    // The length of a clip's file as far as the clip knows it: its probed duration, else the
    // audio length it carries, else its own window.
    static double knownLength(const EditClip& clip);

    // The texts of the original-track cues among `subtitles`, in the order the alignment takes
    // them (by start; equal starts in list order): what the narration is known to say.
    static std::vector<std::string> scriptOf(const TimelineState& timeline, const std::vector<platform::Uuid>& subtitles);

    // The overlap checks of `next`; throws AIToolError at the first overlap.
    void validate() const;
    // Puts the still clip made for `entry` behind its picture in `next`.
    void insertFreeze(EditClip still, const Freeze& entry);

    // The steps of building, in the order the constructor runs them.
    void syncParagraph(const Span& span, const std::vector<TimedWord>& words, double sourceDuration,
                       double assetDuration);
    void applyChange(const AIClipChange& change, const platform::Uuid& clipID);
    void syncPicture(const AIVoiceoverSyncInput::Picture& picture, const Span& span);
    void syncOverlays(const Span& span);

    // The span's cues of both tracks timed by the words spoken in `voice` (the narration clip as
    // it is in `before`); nothing is written unless both tracks align.
    void syncSubtitles(const Span& span, const std::vector<TimedWord>& words, const EditClip& voice,
                       double sourceDuration);
    // The new timing of every cue of one track against the window's words.
    static Timings cueTimings(std::vector<SubtitleCue> cues, const std::vector<TimedWord>& words, double spanStart,
                              double sourceDuration);
    // Stores the timings, and on the original cues the narration as where their timing came from.
    void applyCueTimings(const Timings& timings, SubtitleDocumentModel& document, SubtitleCompanion& companion,
                         const Span& span, const EditClip& voice) const;
};

}  // namespace tavlen
