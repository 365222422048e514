#pragma once
// Where a subtitle text may be broken into rows, each place with a cost (lower is better),
// following Chinese and Japanese line-breaking customs and breaking Latin text at spaces.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/subtitles/SubtitleTextRange.h"

namespace tavlen::SubtitleRowBreaks {

struct Break {
    double cost = 0;
    // The Chinese or Japanese word this break would split.
    std::optional<SubtitleTextRange> insideWord;

    friend bool operator==(const Break&, const Break&) = default;
};

// Keyed by the UTF-16 position where the second row would begin.
using Breaks = std::map<std::int64_t, Break>;

// Word lists of the costs (UTF-8), shared with the cut costs of generated cues.
const std::vector<std::string>& attachedParticles();
const std::vector<std::string>& sentenceFinalParticles();
const std::vector<std::string>& japaneseParticles();
const std::vector<std::string>& numeralCharacters();
const std::vector<std::string>& positionWords();
const std::vector<std::string>& measureWords();
const std::vector<std::string>& quantifierWords();
const std::vector<std::string>& clauseOpeners();
const std::vector<std::string>& forwardBindingWords();

bool isCJK(char32_t scalar);
bool isCJK(std::string_view text);

// The candidates of a text; computed once per text while it stays among the 512 cached texts.
Breaks breaks(std::string_view text);
// The same, shared with the cache rather than copied.
std::shared_ptr<const Breaks> sharedBreaks(std::string_view text);

}  // namespace tavlen::SubtitleRowBreaks
