#pragma once
// How a cut on the main track is judged by ear: where the cuts between the V1 clips lie, whether
// each side falls into speech, a pause or the quiet moment between two words, the word a cut
// lands on, the nearby source time that would cut better, and the JSON of judged cuts. The move
// itself is the speech cut points' one snap rule, so a cut judged good here is one cut_speech
// would also make. Pure functions, any thread.
#include "Tavlen/ai/audio/AISpeechCutPoints.h"
#include "mcp-kit/JSONValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::AICutCheck {

struct Boundary {
    double at = 0;
    std::optional<EditClip> outgoing;  // none at the first clip's start and after a gap
    std::optional<EditClip> incoming;  // none at the last clip's end and before a gap
    std::optional<double> transition;
};

struct Verdict {
    enum class Kind { onSpeech, unheard, inPause, quietSpot };
    Kind kind = Kind::inPause;
    std::optional<std::string> word;  // onSpeech
    std::string text;                 // onSpeech: the snap's reason; unheard: the note
    friend bool operator==(const Verdict&, const Verdict&) = default;

    static Verdict onSpeech(std::optional<std::string> word, std::string why) {
        return {Kind::onSpeech, std::move(word), std::move(why)};
    }
    static Verdict unheard(std::string note) { return {Kind::unheard, std::nullopt, std::move(note)}; }
};

struct Side {
    platform::Uuid clipID;
    AISpeechCutPoints::Side end = AISpeechCutPoints::Side::start;
    double at = 0;
    Verdict verdict;
    // Both or neither: a better source time for this side (clip seconds, never below 0) and
    // its timeline time on a frame.
    std::optional<double> suggestedSource;
    std::optional<double> suggestedAt;
    friend bool operator==(const Side&, const Side&) = default;

    mcpkit::JSONValue json(std::size_t idLength) const;
};

struct Edge {
    double at = 0;
    std::optional<Side> outgoing;
    std::optional<Side> incoming;
    std::optional<double> transition;
};

// The cuts of the clips (any order) in timeline order, within from…to widened by `tolerance`.
std::vector<Boundary> boundaries(const std::vector<EditClip>& clips, std::optional<double> from,
                                 std::optional<double> to, double tolerance);
// One side of a cut at `at` for `clip`, against cut points in source seconds of the sound; the
// sound's own timing maps the cut when another clip (`sound`, a linked one) carries it. The
// suggestion stays in `clip`'s source seconds. `frame` 0 or less: no rounding to frames.
Side judge(const EditClip& clip, AISpeechCutPoints::Side end, double at, const AISpeechCutPoints& points, double frame,
           const EditClip* sound = nullptr);
// The word spoken at source time `t`; with a pause, only the speech on the cut's side of it.
std::optional<std::string> word(double t, const std::vector<SpeechTranscript::Word>& words,
                                std::optional<AISpeechCutPoints::Range> pause);
mcpkit::JSONValue::Array json(const std::vector<Edge>& edges, std::size_t idLength);
int onSpeechCount(const std::vector<Edge>& edges);

}  // namespace tavlen::AICutCheck
