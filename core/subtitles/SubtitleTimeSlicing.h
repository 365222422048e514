#pragma once
// Which subtitle text, and which spoken word, is on screen at a time; and the cutting of
// stacked cue lists (layers) into stretches during which the screen does not change.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/subtitles/SubtitleCue.h"
#include "core/subtitles/SubtitleTextRange.h"

namespace tavlen {

struct SubtitleDisplay {
    std::string text;                          // lines joined by LF
    std::vector<SubtitleTextRange> highlights;  // lit words, UTF-16 units of text

    friend bool operator==(const SubtitleDisplay&, const SubtitleDisplay&) = default;
};

struct SubtitleSlice {
    double start = 0;
    double end = 0;  // not included
    SubtitleDisplay display;

    friend bool operator==(const SubtitleSlice&, const SubtitleSlice&) = default;
};

namespace SubtitleTimeSlicing {

using Layers = std::vector<std::vector<SubtitleCue>>;

std::optional<SubtitleDisplay> display(double time, const Layers& layers, bool highlighting);
std::optional<std::string> text(double time, const Layers& layers);
std::vector<SubtitleSlice> timeline(const Layers& layers, bool highlighting);
// The slices without highlighting as plain cues numbered from 1.
std::vector<SubtitleCue> slices(const Layers& layers);
// A plain cue of a slice: new id, style "Default", nothing else set.
SubtitleCue plainCue(const SubtitleSlice& slice, std::int64_t index);

}  // namespace SubtitleTimeSlicing
}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleDisplay> {
    std::size_t operator()(const tavlen::SubtitleDisplay& d) const noexcept;
};

template <>
struct std::hash<tavlen::SubtitleSlice> {
    std::size_t operator()(const tavlen::SubtitleSlice& s) const noexcept;
};
