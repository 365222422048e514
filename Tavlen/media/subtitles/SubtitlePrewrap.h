#pragma once
// The burn-in's subtitle text broken into the lines the preview shows, so that the renderer,
// told not to wrap, draws the same rows: each cue's plain text is wrapped with the subtitle
// line wrap on the reference frame, and its lit ranges move with it.
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleRenderBlock.h"

#include <vector>

namespace tavlen::SubtitlePrewrap {

std::vector<SubtitleRenderBlock> blocks(const std::vector<SubtitleRenderBlock>& blocks, const BurnInStyle& style,
                                        double aspectRatio);

}  // namespace tavlen::SubtitlePrewrap
