/*
 * Turns subtitle layers into a flat list of cues and hashes the result. fromLayers() asks
 * SubtitleTimeSlicing for the slices, makes one cue of each and files its lit ranges under the
 * cue's id. The hash covers the same four fields as the defaulted equality.
 */
#include "core/subtitles/SubtitleRenderBlock.h"

#include <algorithm>

#include "core/subtitles/SubtitleHashing.h"

namespace tavlen {

SubtitleRenderBlock::SubtitleRenderBlock(std::vector<SubtitleCue> cues_, std::optional<SubtitleLayout> layout_,
                                         std::optional<SubtitleWordHighlight> highlight_,
                                         std::unordered_map<platform::Uuid, std::vector<SubtitleTextRange>> map)
    : cues(std::move(cues_)), layout(layout_), highlight(highlight_), highlights(std::move(map)) {}

SubtitleRenderBlock SubtitleRenderBlock::fromLayers(const SubtitleTimeSlicing::Layers& layers,
                                                    std::optional<SubtitleLayout> layout,
                                                    std::optional<SubtitleWordHighlight> highlight) {
    SubtitleRenderBlock block({}, layout, highlight);
    std::int64_t index = 1;
    for (const auto& slice : SubtitleTimeSlicing::timeline(layers, highlight.has_value())) {
        // Cues are numbered from 1 in slice order.
        SubtitleCue cue = SubtitleTimeSlicing::plainCue(slice, index++);
        // The id must be read before the cue is moved below. A cue without lit ranges gets no
        // entry.
        if (!slice.display.highlights.empty()) block.highlights[cue.id] = slice.display.highlights;
        block.cues.push_back(std::move(cue));
    }
    return block;
}

}  // namespace tavlen

std::size_t std::hash<tavlen::SubtitleRenderBlock>::operator()(const tavlen::SubtitleRenderBlock& b) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, b.cues);
    tavlen::hashCombine(h, b.layout);
    tavlen::hashCombine(h, b.highlight);
    // Unordered map: combine entries order-independently.
    std::size_t entries = 0;
    for (const auto& [id, ranges] : b.highlights) {
        // Each entry is hashed from zero, so its value does not depend on its place in the
        // iteration, which can differ between equal maps.
        std::size_t e = 0;
        tavlen::hashCombine(e, id);
        tavlen::hashCombine(e, ranges);
        entries += e;
    }
    tavlen::hashCombine(h, entries);
    return h;
}
