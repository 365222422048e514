// The ASS file of a burn-in: one style per render block, one event per cue.
#include "core/subtitles/BurnInStyle.h"

#include <string>

#include "core/subtitles/SubtitleASSText.h"
#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/subtitles/SubtitleFontOverride.h"
#include "core/subtitles/SubtitleLayout.h"
#include "core/subtitles/SubtitleRenderBlock.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "core/subtitles/SubtitleStyle.h"

namespace tavlen {

namespace {

// Continues after the inserted text, because a replacement may contain the searched text, as the
// spacer one does; searching it again would never end. The searched text must not be empty for the
// same reason.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

}  // namespace

std::string BurnInStyle::assDocument(const std::vector<SubtitleRenderBlock>& blocks, double aspectRatio,
                                     const std::string& title, const FontOverrides& fontOverrides,
                                     bool prewrapped) const {
    const PlayResolution resolution = playResolution(aspectRatio);
    std::vector<SubtitleCue> cues;
    std::vector<SubtitleStyle> styles;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const SubtitleRenderBlock& block = blocks[k];
        SubtitleStyle style = assStyle(block.layout);
        // The first block is "Tavlen", the second "Tavlen2", the third "Tavlen3", so each cue can
        // name its own block's style.
        style.name = k == 0 ? std::string(assStyleName) : std::string(assStyleName) + std::to_string(k + 1);
        // Spacers go in at explicit breaks, so they need text whose lines are already broken. The
        // block's scaled font size is used, not the unscaled member.
        const std::optional<std::string> spacer =
            prewrapped ? lineSpacer(style.fontSize, lineSpacing) : std::nullopt;
        for (const SubtitleCue& source : block.cues) {
            SubtitleCue cue = source;
            cue.styleName = style.name;
            // With several blocks each gets its own layer: later blocks are drawn on top, and ASS
            // collision handling does not push cues of different layers apart. A single block
            // keeps the cues' own layers.
            if (blocks.size() > 1) cue.layer = static_cast<std::int64_t>(k);
            // Markup in the cue is dropped first, and the font callback sees this same plain text,
            // so its ranges must count positions in it.
            const std::string plain = SubtitleSerializer::plainText(cue.text);
            const auto lit = block.highlights.find(cue.id);
            const std::vector<SubtitleTextRange> ranges =
                lit == block.highlights.end() ? std::vector<SubtitleTextRange>{} : lit->second;
            const std::vector<SubtitleFontOverride> fonts =
                fontOverrides ? fontOverrides(plain) : std::vector<SubtitleFontOverride>{};
            cue.text = SubtitleASSText::text(plain, block.highlight, ranges, fonts);
            // Runs after the conversion, when line breaks have become \N. Each break turns into
            // break, spacer, break, which puts the spacer on a line of its own.
            if (spacer) cue.text = replaceAll(cue.text, "\\N", "\\N" + *spacer + "\\N");
            // Margins on an event would override those of the style, and with them the block's
            // layout.
            cue.marginL.reset();
            cue.marginR.reset();
            cue.marginV.reset();
            cue.effect.clear();
            cue.rawOverride.reset();
            cues.push_back(std::move(cue));
        }
        styles.push_back(std::move(style));
    }
    // Without blocks the file still defines the base style.
    if (blocks.empty()) styles.push_back(assStyle());

    // Wrap style 2 breaks lines just at \N, which suits prewrapped text; 0 lets the renderer wrap.
    // PlayResX and PlayResY set the units for the style's sizes and margins, so these scale with
    // the video.
    const std::map<std::string, std::string> scriptInfo{
        {"Title", title},
        {"ScriptType", "v4.00+"},
        {"WrapStyle", prewrapped ? "2" : "0"},
        {"ScaledBorderAndShadow", "yes"},
        {"PlayResX", std::to_string(resolution.width)},
        {"PlayResY", std::to_string(resolution.height)},
        {"YCbCr Matrix", "None"},
    };
    SubtitleDocumentModel document(std::move(cues), std::move(styles), SubtitleFormat::ass, title, scriptInfo,
                                   kStandardEventsFormat, kStandardStylesFormat, std::nullopt);
    return SubtitleSerializer::serialize(document, SubtitleFormat::ass);
}

std::string BurnInStyle::assDocument(const std::vector<SubtitleCue>& cues, double aspectRatio,
                                     const std::string& title, const std::optional<SubtitleLayout>& layout) const {
    // The null callback becomes an empty std::function, which the full version tests before
    // calling.
    return assDocument({SubtitleRenderBlock(cues, layout)}, aspectRatio, title, nullptr, false);
}

}  // namespace tavlen
