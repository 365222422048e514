#include "Tavlen/export/ExportSubtitleBlocks.h"

#include "Tavlen/editor/timeline/SubtitleVisibleCues.h"

namespace tavlen::ExportSubtitleBlocks {

std::vector<SubtitleRenderBlock> screenBlocks(const TimelineState& state) {
    std::vector<SubtitleRenderBlock> blocks;
    if (!state.subtitleHidden && state.subtitle) {
        auto cues = SubtitleVisibleCues::cues(state, false);
        if (!cues.empty()) blocks.emplace_back(std::move(cues), state.subtitleLayout, state.subtitleHighlight);
    }
    if (!state.translationHidden) {
        auto cues = SubtitleVisibleCues::cues(state, true);
        if (!cues.empty()) blocks.emplace_back(std::move(cues), state.translationLayout, std::nullopt);
    }
    return blocks;
}

}  // namespace tavlen::ExportSubtitleBlocks
