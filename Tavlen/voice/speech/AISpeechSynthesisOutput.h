#pragma once
// What a speaking call hands back: the audio file it wrote, its length and the timed words of
// the line.
#include "core/tracks/TimedWord.h"

#include <filesystem>
#include <vector>

namespace tavlen::AISpeechSynthesis {

struct Output {
    std::filesystem::path url;
    double duration = 0;  // seconds
    std::vector<TimedWord> words;

    bool operator==(const Output&) const = default;
};

}  // namespace tavlen::AISpeechSynthesis
