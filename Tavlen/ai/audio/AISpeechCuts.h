#pragma once
// What cut_speech removes from one V1 clip, and the removal: asked ranges, what lies outside
// kept ranges, long pauses shortened, filler words and words said twice in a row, every end
// from words or asked ranges snapped out of speech; then settled on frames, merged and kept
// within the clip. All pure but `remove`, which edits the state it is given.
#include "Tavlen/ai/audio/AISpeechCutPoints.h"
#include "core/tracks/SpeechTranscript.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavlen {

struct TimelineState;

namespace AISpeechCuts {

struct Cut {
    double start = 0;
    double end = 0;
    std::string reason;
    friend bool operator==(const Cut&, const Cut&) = default;
};
using Range = AISpeechCutPoints::Range;

// -45 for fewer than 10 levels; else p10 + 0.35 × (p70 − p10), kept within -60 … -30.
double silenceThreshold(std::vector<double> levelsDB);

// The 21 filler words of English, Chinese and Japanese, normalised.
const std::vector<std::string>& fillerWords();
// Lower case, trimmed of separators, line breaks, punctuation and symbols at both ends.
std::string normalized(std::string_view word);
bool isFiller(std::string_view word);
bool endsSentence(std::string_view word);

std::vector<Cut> removing(const std::vector<Range>& ranges, const AISpeechCutPoints& points);
std::vector<Cut> keeping(const std::vector<Range>& ranges, const AISpeechCutPoints& points, double from, double to);
std::vector<Cut> pauses(const std::vector<Range>& pauses, double minimum, double left);
std::vector<Cut> fillers(const std::vector<SpeechTranscript::Word>& words, const AISpeechCutPoints& points);
std::vector<Cut> repeats(const std::vector<SpeechTranscript::Word>& words, const AISpeechCutPoints& points);
// Ordered, framed, merged (gaps under 0.2 s), within from…to, at least two frames each.
std::vector<Cut> settled(std::vector<Cut> cuts, double from, double to, double frame);
// Splits the clip (with its linked clips) at the cuts and deletes what they hold, closing the
// gaps. The V1 clips left of it, in timeline order. Stops at the first cut whose clip is gone;
// `applied` gets the cuts really made.
std::vector<platform::Uuid> remove(const std::vector<Cut>& cuts, const platform::Uuid& clipID, TimelineState& state,
                                   std::vector<Cut>* applied = nullptr);

}  // namespace AISpeechCuts

}  // namespace tavlen
