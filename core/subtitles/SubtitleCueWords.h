#pragma once
// Per-word timings of cues: made from recognised words, looked up at a time, and kept
// correct when a cue is moved, edited, split or merged.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/subtitles/SubtitleCue.h"
#include "core/subtitles/SubtitleTextRange.h"

namespace tavlen::SubtitleCueWords {

using WordList = std::vector<SubtitleCueWord>;

// A recognised word with absolute times in seconds.
struct RecognizedWord {
    std::string text;
    double start = 0;
    double end = 0;
};

// How many letters and numbers of `a` pair with `b` (lower-cased; traditional Chinese folded
// to simplified when asked).
std::int64_t matchingCharacterCount(const std::string& a, const std::string& b, bool foldsChineseScript);
// Word timings for the cue text, relative to cueStart; nullopt when the words are not in the text.
std::optional<WordList> align(const std::vector<RecognizedWord>& words, const std::string& text, double cueStart);
// The range of the word spoken at time t (on the cue's time line).
std::optional<SubtitleTextRange> activeRange(const SubtitleCue& cue, double t);
// Absolute times strictly inside the cue where the spoken word changes.
std::vector<double> changeTimes(const SubtitleCue& cue);
// After the cue's start moved from oldStart, shifts the relative word times so words keep their
// absolute times.
void keepInPlace(SubtitleCue& cue, double oldStart);
// Word timings carried over from oldText to newText.
std::optional<WordList> realigned(const std::optional<WordList>& words, const std::string& oldText,
                                  const std::string& newText, bool foldsChineseScript);

struct SplitWords {
    std::optional<WordList> first;
    std::optional<WordList> second;
};
SplitWords split(const SubtitleCue& cue, const std::string& firstText, const std::string& secondText, double at);
// Word timings of the cue made of `cues` joined by one separator unit, starting at `start`.
std::optional<WordList> merged(const std::vector<SubtitleCue>& cues, double start);

}  // namespace tavlen::SubtitleCueWords
