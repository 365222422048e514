#include "Tavlen/export/ExportSubtitleBlocks.h"

#include "Tavlen/editor/timeline/SubtitleScreenBlock.h"
#include "Tavlen/editor/timeline/SubtitleVisibleCues.h"

namespace tavlen::ExportSubtitleBlocks {

std::vector<SubtitleRenderBlock> screenBlocks(const TimelineState& state) {
    std::vector<SubtitleRenderBlock> blocks;
    for (const SubtitleScreenBlock& shown : subtitleScreenBlocks(state)) {
        if (shown.tracks.size() >= 2) {
            // Both tracks in one box, the translation under the original, as the preview
            // shows them: one event per stretch during which the box does not change.
            SubtitleRenderBlock both = SubtitleRenderBlock::fromLayers(shown.layers, shown.layout, shown.highlight);
            if (!both.cues.empty()) blocks.push_back(std::move(both));
            continue;
        }
        const bool translation = shown.tracks.front() == SubtitleTrack::translation;
        auto cues = SubtitleVisibleCues::cues(state, translation);
        if (cues.empty()) continue;
        blocks.emplace_back(std::move(cues), shown.layout, translation ? std::nullopt : state.subtitleHighlight);
    }
    return blocks;
}

}  // namespace tavlen::ExportSubtitleBlocks
