#pragma once
// One text overlay's change as the AI asks for it (set_text, set_texts): only the named fields
// are set, read from the tool's arguments with the shared word lists, then applied field by
// field. Nothing is range-checked here: the overlay's normalisation clamps afterwards.
#include "model/timeline/NumberRoll.h"
#include "model/timeline/TextAnimation.h"
#include "model/timeline/TextStyle.h"
#include "core/subtitles/SubtitleColor.h"
#include "mcp-kit/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

struct AIToolArguments;
struct TextOverlay;

struct AINumberRollChange {
    bool remove = false;
    std::optional<double> from, to;
    std::optional<int> decimals;
    std::optional<bool> thousands;
    std::optional<std::string> prefix, suffix;
    std::optional<NumberRollStyle> style;
    std::optional<double> seconds, delay;

    static std::optional<AINumberRollChange> parse(const AIToolArguments& arguments);
    void apply(TextOverlay& overlay) const;
    bool operator==(const AINumberRollChange&) const = default;
};

struct AITextChange {
    std::optional<std::string> text;
    std::optional<double> start, duration, centerX, centerY, boxWidth;
    std::optional<std::string> font;
    std::optional<double> fontSize;
    std::optional<bool> bold, italic;
    std::optional<SubtitleColor> color;
    std::optional<TextBlockAlignment> alignment;
    // Outer: named or not; inner: a colour, or none to remove.
    std::optional<std::optional<SubtitleColor>> strokeColor;
    std::optional<double> strokeWidth;
    std::optional<bool> shadow;
    std::optional<std::optional<SubtitleColor>> background;
    std::optional<TextAnimationKind> animationIn, animationOut;
    std::optional<double> animationInDuration, animationOutDuration, animationIntensity;
    std::optional<TextEmphasisKind> emphasis;
    std::optional<double> letterSpacing, rotation;
    std::optional<AINumberRollChange> number;
    std::optional<bool> hidden;

    static AITextChange parse(const AIToolArguments& arguments);
    void apply(TextOverlay& overlay) const;
    bool operator==(const AITextChange&) const = default;
};

// 0.12, 0.33, 0.72, 0.88 for "top", "upper_third", "lower_third", "bottom"; 0.5 otherwise.
double positionCenterY(std::string_view word);
// A rolling number as get_timeline shows it.
mcpkit::JSONValue numberRollToolJSON(const NumberRoll& roll);

}  // namespace tavlen
