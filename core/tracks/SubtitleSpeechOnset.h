#pragma once
// Where each recognised word's speech begins and is centred inside its time span: a span longer
// than the word needs is pushed towards the stronger of its two boundaries.
#include <functional>
#include <vector>

#include "core/tracks/TimedWord.h"

namespace tavlen::SubtitleSpeechOnset {

struct Estimate {
    double onset = 0;   // seconds, same time base as the words
    double center = 0;

    friend bool operator==(const Estimate&, const Estimate&) = default;
};

// One estimate per word, in the given order; neighbours in the list count as previous and next.
std::vector<Estimate> estimate(const std::vector<TimedWord>& words);

}  // namespace tavlen::SubtitleSpeechOnset

template <>
struct std::hash<tavlen::SubtitleSpeechOnset::Estimate> {
    std::size_t operator()(const tavlen::SubtitleSpeechOnset::Estimate& e) const noexcept;
};
