#pragma once
// Subtitles drawn together in a burn-in: cues, their layout, the word highlight and the lit
// ranges of each cue.
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/subtitles/SubtitleCue.h"
#include "core/subtitles/SubtitleLayout.h"
#include "core/subtitles/SubtitleTextRange.h"
#include "core/subtitles/SubtitleTimeSlicing.h"
#include "core/subtitles/SubtitleWordHighlight.h"

namespace tavlen {

struct SubtitleRenderBlock {
    std::vector<SubtitleCue> cues;
    std::optional<SubtitleLayout> layout;
    std::optional<SubtitleWordHighlight> highlight;
    std::unordered_map<platform::Uuid, std::vector<SubtitleTextRange>> highlights;

    SubtitleRenderBlock() = default;
    SubtitleRenderBlock(std::vector<SubtitleCue> cues, std::optional<SubtitleLayout> layout = std::nullopt,
                        std::optional<SubtitleWordHighlight> highlight = std::nullopt,
                        std::unordered_map<platform::Uuid, std::vector<SubtitleTextRange>> highlights = {});
    // The slices of the layers as plain cues; lit words are kept when a highlight is given.
    static SubtitleRenderBlock fromLayers(const SubtitleTimeSlicing::Layers& layers,
                                          std::optional<SubtitleLayout> layout,
                                          std::optional<SubtitleWordHighlight> highlight);

    friend bool operator==(const SubtitleRenderBlock&, const SubtitleRenderBlock&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleRenderBlock> {
    std::size_t operator()(const tavlen::SubtitleRenderBlock& b) const noexcept;
};
