#pragma once
// The one rule that keeps a cut out of speech. A hearing gathers what was heard of one sound
// (level windows, transcript words, a silence threshold measured from the levels); the cut
// points built from it know the pauses and quiet windows, and `snap` moves a point that falls
// on speech into the nearest pause, else the quietest spot between words, else the gap between
// the transcribed words. Every tool that places or judges a cut by ear goes through it.
// Plain values and pure functions, any thread.
#include "Tavlen/ai/audio/AIAudioLevels.h"
#include "model/timeline/EditClip.h"
#include "core/tracks/SpeechTranscript.h"
#include "core/tracks/TimedWord.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct AISpeechHearing {
    std::optional<std::vector<AIAudioLevels::Window>> levels;  // source seconds, in time order
    std::vector<SpeechTranscript::Word> words;                 // start/end are source seconds
    bool hasTranscript = false;
    std::optional<double> measuredDB;  // present exactly when levels are

    AISpeechHearing() = default;
    AISpeechHearing(std::optional<std::vector<AIAudioLevels::Window>> levels,
                    const std::optional<std::vector<TimedWord>>& transcript);
};

struct AISpeechCutPoints {
    struct Range {
        double start = 0;
        double end = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    enum class Side { start, end };
    struct Move {
        double asked = 0;
        double cutAt = 0;
        std::string why;
        friend bool operator==(const Move&, const Move&) = default;
    };
    struct Snap {
        double time = 0;
        std::optional<std::string> reason;  // none: the point stays as given
        bool onSpeech = false;
        friend bool operator==(const Snap&, const Snap&) = default;
    };
    struct Moves {
        std::vector<Move> moves;
        std::vector<double> onSpeech;  // timeline times left on speech
    };

    std::vector<SpeechTranscript::Word> words;
    std::optional<std::vector<Range>> pauses;  // none when the sound was not measured
    std::vector<Range> quiet;
    bool snaps = true;
    // With a clip, snap takes and returns this clip's timeline times.
    std::optional<EditClip> clip;

    AISpeechCutPoints() = default;
    // `silenceDB` none: the hearing's measured threshold, never below -45.
    AISpeechCutPoints(const AISpeechHearing& hearing, std::optional<double> silenceDB, bool snap,
                      std::optional<EditClip> clip);

    Snap snap(Side side, double time) const;
    // Both ends of each asked range (timeline seconds) snapped, rounded to frames of `frame`
    // seconds (0 or less: no rounding); ends at the clip's own edges a…b are left alone.
    Moves moves(const std::vector<Range>& ranges, double a, double b, double frame) const;

    double gapBeforeWord(double t) const;
    double gapAfterWord(double t) const;
    Range searchSpan(double m, double g) const;
    static std::optional<Range> nearest(const std::vector<Range>& ranges, double g, Range within);
    std::string spanText(double s, double e) const;

    // Source and timeline times of `clip` (unchanged without one). The clip's mapping never
    // divides by a speed below its floor, so a damaged speed of 0 still gives finite times.
    double toSource(double t) const { return clip ? clip->sourceTime(t) : t; }
    double toTimeline(double s) const { return clip ? clip->timelineTime(s) : s; }
};

}  // namespace tavlen
