/*
 * Works on a copy of the render blocks: a cue whose wrap yields lines gets its plain text, joined
 * by line feeds at the row ends, in place of its own text, measured at a width that depends only
 * on the aspect ratio.
 */
#include "Tavlen/media/subtitles/SubtitlePrewrap.h"

#include "Tavlen/media/subtitles/SubtitleLineWrap.h"
#include "core/subtitles/SubtitleSerializer.h"

namespace tavlen::SubtitlePrewrap {

std::vector<SubtitleRenderBlock> blocks(const std::vector<SubtitleRenderBlock>& blocks, const BurnInStyle& style,
                                        double aspectRatio) {
    const double width = BurnInStyle::playResolution(aspectRatio).width;
    std::vector<SubtitleRenderBlock> out = blocks;
    for (SubtitleRenderBlock& block : out) {
        const double highlightScale = block.highlight ? block.highlight->scale : 1.0;
        for (SubtitleCue& cue : block.cues) {
            const std::string plain = SubtitleSerializer::plainText(cue.text);
            const auto lit = block.highlights.find(cue.id);
            const std::vector<SubtitleTextRange> ranges =
                lit == block.highlights.end() ? std::vector<SubtitleTextRange>{} : lit->second;
            const auto lines = SubtitleLineWrap::burnInLines(plain, style, block.layout, ranges, highlightScale, width);
            if (lines.empty()) continue;  // nothing to draw: the cue stays as it was
            // The line ranges are offsets into `plain`, so the very string that was wrapped must
            // be passed here, not cue.text.
            auto [text, moved] = SubtitleLineWrap::prewrap(lines, plain, ranges);
            cue.text = std::move(text);
            // Text and ranges are replaced together, since the old offsets may no longer fit the
            // joined text; a cue without an entry gets none.
            if (lit != block.highlights.end()) lit->second = std::move(moved);
        }
    }
    return out;
}

}  // namespace tavlen::SubtitlePrewrap
