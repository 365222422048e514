#pragma once
// The subtitle look an AI asks for in a tool's "style" object: optional fields where a missing
// one keeps what is there. Read and range-checked once, applied to a burn-in style (a batch of
// files) or to a project's timeline, and described back as the look in effect.
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/media/subtitles/SubtitleFont.h"
#include "core/subtitles/BurnInStyle.h"
#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct TimelineState;

struct AISubtitleStyleChange {
    // Absent: keep; present without a colour: none; present with one: that colour.
    using ColorChoice = std::optional<std::optional<SubtitleColor>>;

    bool reset = false;
    std::optional<SubtitlePosition> position;
    std::optional<std::int64_t> margin;  // pixels of a 1080-tall frame
    std::optional<double> maxWidth;
    std::optional<double> size;
    std::optional<double> lineSpacing;
    std::optional<std::string> font;
    std::optional<bool> bold;
    std::optional<SubtitleColor> color;
    ColorChoice outline;
    std::optional<double> outlineWidth;
    ColorChoice box;
    ColorChoice shadow;
    ColorChoice highlight;
    std::optional<double> highlightScale;

    friend bool operator==(const AISubtitleStyleChange&, const AISubtitleStyleChange&) = default;

    // None when the call has no "style"; throws AIToolError for a refused value.
    static std::optional<AISubtitleStyleChange> parse(const AIToolArguments& arguments);
    // The change with its font spelled as the catalogue spells it; throws for an unknown font.
    static AISubtitleStyleChange checkFont(AISubtitleStyleChange change, const std::vector<SubtitleFont>& catalogue);
    // The look fields applied to a burn-in style.
    BurnInStyle applied(BurnInStyle style) const;
    void apply(TimelineState& state, const BurnInStyle& pageStyle, double videoWidth, double videoHeight) const;
    static std::int64_t sideMargin(double maxWidth, double videoWidth, double videoHeight);
    static mcpkit::JSONValue describe(const TimelineState& state, const BurnInStyle& pageStyle, double videoWidth,
                                      double videoHeight);
};

// The width of the frame scaled to 1080 pixels tall, even, at least 2; 1920 without a size.
std::int64_t subtitleFrameWidth(double videoWidth, double videoHeight);

}  // namespace tavlen
