// The export's subtitles: the burned-in blocks, the subtitle file options, their languages and the fallback face.
#pragma once
// The subtitle blocks an export burns in, the boxes the preview draws: the shown original track
// and the shown translation, each with its layout and the word highlight, or both in one box
// while the translation has no layout of its own; without the cues hidden one by one.
#include "model/timeline/TimelineState.h"
#include "core/subtitles/SubtitleRenderBlock.h"

#include <vector>

namespace tavlen::ExportSubtitleBlocks {

// Only blocks that hold at least one cue.
std::vector<SubtitleRenderBlock> screenBlocks(const TimelineState& state);

}  // namespace tavlen::ExportSubtitleBlocks
