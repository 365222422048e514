#include "Tavlen/export/subtitles/ExportSubtitleBlocks.h"

#include "model/timeline/SubtitleScreenBlock.h"

namespace tavlen::ExportSubtitleBlocks {

std::vector<SubtitleRenderBlock> screenBlocks(const TimelineState& state) {
    std::vector<SubtitleRenderBlock> blocks;
    // Every box, one track or two, is cut into the stretches during which it does not change,
    // so the words the preview lights while they are spoken are lit in the burn-in too.
    for (const SubtitleScreenBlock& shown : subtitleScreenBlocks(state)) {
        SubtitleRenderBlock block = SubtitleRenderBlock::fromLayers(shown.layers, shown.layout, shown.highlight);
        if (!block.cues.empty()) blocks.push_back(std::move(block));
    }
    return blocks;
}

}  // namespace tavlen::ExportSubtitleBlocks
