#pragma once
// Timed words from the word marks of a synthesized line: the words' texts are cut from the line
// itself so that every character, punctuation included, lands in some word, and each word's end
// is pulled back to where its sound stops. Works on the samples exactly as the voice file holds
// them. Qt-free.
#include "Tavlen/voice/speech/AIVoiceWordsMarker.h"
#include "core/tracks/TimedWord.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::AIVoiceWords {

// Words in text order; empty when the rate is not above 0 or there are no marks.
std::vector<TimedWord> words(std::string_view text, std::span<const Marker> markers, std::span<const float> samples,
                             double sampleRate);

// Whether a scalar of the text is neither punctuation, a symbol, nor white space or a new line.
bool hasWordCharacter(std::string_view text);

// The end of the last 10 ms window before `before` (clamped to the samples) that is not silent
// (RMS 0.003 or more); 0 when there is none.
std::int64_t audibleEnd(std::span<const float> samples, std::int64_t before, double sampleRate);

}  // namespace tavlen::AIVoiceWords
