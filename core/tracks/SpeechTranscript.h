#pragma once
// Recognised speech of one clip read as sentences with timeline and source times, for the tools
// that place cuts in pauses and show transcripts. No cue limits, only a cap on sentence length.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/subtitles/SubtitleCuePlanning.h"
#include "core/tracks/TimedWord.h"

namespace tavlen::SpeechTranscript {

struct Word {
    std::string text;  // trimmed of whitespace and line breaks; punctuation kept
    double start = 0;  // timeline seconds
    double end = 0;
    double sourceStart = 0;
    double sourceEnd = 0;
    std::optional<double> confidence;

    friend bool operator==(const Word&, const Word&) = default;
};

struct Sentence {
    std::vector<Word> words;
    std::string text;

    double start() const { return words.empty() ? 0 : words.front().start; }
    double end() const { return words.empty() ? 0 : words.back().end; }

    friend bool operator==(const Sentence& a, const Sentence& b) { return a.words == b.words && a.text == b.text; }
};

inline constexpr std::size_t maxWordsPerSentence = 40;

// The window's words as sentences in time order.
std::vector<Sentence> sentences(const std::vector<TimedWord>& words, const SubtitleClipWindow& window,
                                double pauseThreshold);
// Pieces of at most maxWordsPerSentence words, cut after a clause mark when one leaves at least 14.
std::vector<SubtitleSegmenter::Words> splitLongSentence(const SubtitleSegmenter::Words& group);

}  // namespace tavlen::SpeechTranscript

template <>
struct std::hash<tavlen::SpeechTranscript::Word> {
    std::size_t operator()(const tavlen::SpeechTranscript::Word& w) const noexcept;
};
template <>
struct std::hash<tavlen::SpeechTranscript::Sentence> {
    std::size_t operator()(const tavlen::SpeechTranscript::Sentence& s) const noexcept;
};
