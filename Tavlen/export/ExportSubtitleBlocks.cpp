#include "Tavlen/export/ExportSubtitleBlocks.h"

#include <algorithm>
#include <set>

namespace tavlen::ExportSubtitleBlocks {

std::vector<SubtitleRenderBlock> screenBlocks(const TimelineState& state) {
    std::set<std::string> hidden;
    if (state.subtitleCompanion)
        for (const std::string& id : state.subtitleCompanion->hiddenCueIDs) {
            std::string upper = id;
            std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
            hidden.insert(upper);
        }
    auto shown = [&](const std::vector<SubtitleCue>& cues) {
        std::vector<SubtitleCue> out;
        for (const SubtitleCue& cue : cues)
            if (!hidden.count(cue.id.toString())) out.push_back(cue);
        std::stable_sort(out.begin(), out.end(),
                         [](const SubtitleCue& a, const SubtitleCue& b) { return a.start < b.start; });
        return out;
    };
    std::vector<SubtitleRenderBlock> blocks;
    if (!state.subtitleHidden && state.subtitle) {
        auto cues = shown(state.subtitle->cues);
        if (!cues.empty()) blocks.emplace_back(std::move(cues), state.subtitleLayout, state.subtitleHighlight);
    }
    if (!state.translationHidden && state.subtitleCompanion && state.subtitleCompanion->translation) {
        auto cues = shown(state.subtitleCompanion->translation->cues);
        if (!cues.empty()) blocks.emplace_back(std::move(cues), state.translationLayout, std::nullopt);
    }
    return blocks;
}

}  // namespace tavlen::ExportSubtitleBlocks
