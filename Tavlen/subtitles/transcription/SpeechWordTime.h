#pragma once
// Per-word times of a spoken line: read from the timing a cloud voice returns with its audio
// (per-character alignments grouped into words, or lists of timed words under common key
// names), and checked against the line's text before they become subtitle words. Pure
// functions; an empty result means there is no usable timing.
#include <string>
#include <string_view>
#include <vector>

#include "core/tracks/TimedWord.h"

namespace mcpkit {
class JSONValue;
}

namespace tavlen {

struct SpeechWordTime {
    std::string text;
    double start = 0;
    double end = 0;

    friend bool operator==(const SpeechWordTime&, const SpeechWordTime&) = default;

    // The timing as words; empty when it is absent, malformed or out of order.
    static std::vector<SpeechWordTime> fromCharacterAlignment(const mcpkit::JSONValue& timing);
    // The words as subtitle words when their letters add up to the line's (within 0.7-1.3x):
    // clamped to [0, duration], at least 0.02 s long, spaced except before CJK words.
    static std::vector<TimedWord> align(const std::vector<SpeechWordTime>& words, std::string_view text,
                                        double duration);

    // Hiragana, katakana, CJK ideographs (with extension A) or Hangul syllables first.
    static bool isCJK(std::string_view text);
    // Valid: finite times, starts at least 0, each start at most its end, starts never falling.
    static bool isValid(const std::vector<SpeechWordTime>& words);
};

}  // namespace tavlen
