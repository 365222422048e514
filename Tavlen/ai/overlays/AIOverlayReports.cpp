/*
 * Builds the answers that tell the caller what an overlay edit really led to. The text and shape
 * reports collect the overlay's present values and its limits, and limitsReport narrows the limits
 * to the arguments that were given. The two answer functions describe the overlay itself and merge
 * that report in last. For a text, the lines and the block are measured on the timeline's own
 * canvas, and warnings are added for a missing font, a broken word or a block outside the frame.
 */
#include "Tavlen/ai/overlays/AIOverlayEdits.h"

#include "Tavlen/ai/router/AIEditReport.h"
#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/export/AIExportNumbers.h"
#include "Tavlen/ai/export/AIShapeChange.h"
#include "Tavlen/ai/overlays/AITextWarnings.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/TextOverlay.h"
#include "Tavlen/media/text/RenderedText.h"
#include "Tavlen/media/text/TextAnimationState.h"
#include "Tavlen/media/text/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace tavlen::AIOverlayEdits {

using mcpkit::JSONValue;

namespace {

// `policy` tells in words how the bounds are applied; the plain case is a clamp.
JSONValue overlayLimit(double minimum, double maximum, const std::string& policy = "clamp") {
    return limitPolicyJSON(policy, minimum, maximum);
}

// Numbers the AI places text by: rounded half away from zero to `digits` places.
double roundedTo(double value, int digits) { return AIExportNumbers::rounded(value, digits); }

// Gives for example 1920×1080; the escaped bytes are the multiplication sign in UTF-8.
std::string frameName(int width, int height) {
    return std::to_string(width) + "\xC3\x97" + std::to_string(height);
}

}  // namespace

Report limitsReport(const JSONValue& arguments, const Report& applied, const Report& rules) {
    AIEditReport::Reasons reasons;
    // All applied values share one reason, since it is the overlay's own limits that may have
    // changed them.
    for (const auto& [key, value] : applied) reasons[key] = overlayLimitReason;
    Report report = AIEditReport::make(arguments, applied, reasons);
    JSONValue::Object limits;
    const JSONValue::Object* given = arguments.objectValue();
    if (given) {
        // Rules for arguments that were not given are dropped: a call with "font_size" and "x"
        // gets those two limits and no others. Arguments that are not an object give an empty
        // "limits".
        for (const auto& [key, rule] : rules)
            if (given->count(key)) limits[key] = rule;
        for (const char* centre : {"x", "y"})
            if (given->count(centre)) limits[centre] = overlayLimit(0, 1);
    }
    report["limits"] = JSONValue(std::move(limits));
    return report;
}

Report textLimitsReport(const JSONValue& arguments, const TextOverlay& t) {
    Report applied;
    applied["start"] = numberOrText(t.timelineStart);
    applied["duration"] = numberOrText(t.duration);
    applied["x"] = numberOrText(t.centerX);
    applied["y"] = numberOrText(t.centerY);
    applied["box_width"] = numberOrText(t.boxWidth);
    applied["font_size"] = numberOrText(t.style.fontSize);
    // A text without a stroke reports 0, below the rule's minimum of 0.5; the rule's policy text
    // names this exception.
    applied["stroke_width"] = numberOrText(t.style.stroke ? t.style.stroke->width : 0);
    applied["letter_spacing"] = numberOrText(t.style.letterSpacing);
    applied["rotation"] = numberOrText(t.rotationDegrees);
    // The lengths that really play: both windows are fitted into the text's duration.
    const FadeWindow played = window(t.animation, t.duration);
    applied["animation_in_duration"] = numberOrText(played.fadeIn);
    applied["animation_out_duration"] = numberOrText(played.fadeOut);
    applied["animation_intensity"] = numberOrText(t.animation.intensity);
    if (t.number) {
        const NumberRoll& roll = *t.number;
        applied["number"] = JSONValue::object({{"from", numberOrText(roll.from)},
                                               {"to", numberOrText(roll.to)},
                                               {"decimals", roll.fractionDigits},
                                               {"thousands", roll.groupsThousands},
                                               {"prefix", roll.prefix},
                                               {"suffix", roll.suffix},
                                               {"style", std::string(rawValue(roll.style))},
                                               {"seconds", numberOrText(roll.duration)},
                                               {"delay", numberOrText(roll.delay)},
                                               {"remove", false}});
    } else {
        // The key is present for a text without a number too, so a call that asked for its removal
        // can see the applied state.
        applied["number"] = JSONValue::object({{"remove", true}});
    }
    Report rules;
    rules["font_size"] = overlayLimit(12, 1000);
    rules["box_width"] = overlayLimit(0.05, 1);
    rules["stroke_width"] = overlayLimit(0.5, 24, "clamp; zero when disabled");
    rules["letter_spacing"] = overlayLimit(-20, 80);
    return limitsReport(arguments, applied, rules);
}

Report shapeLimitsReport(const JSONValue& arguments, const ShapeAnnotation& s) {
    Report applied;
    applied["start"] = numberOrText(s.timelineStart);
    applied["duration"] = numberOrText(s.duration);
    applied["x"] = numberOrText(s.centerX);
    applied["y"] = numberOrText(s.centerY);
    applied["width"] = numberOrText(s.width);
    // The same value under two names, so a call that used "length" gets its answer just as one
    // that used "width".
    applied["length"] = numberOrText(s.width);
    applied["height"] = numberOrText(s.height);
    applied["rotation"] = numberOrText(s.rotationDegrees);
    applied["line_width"] = numberOrText(s.lineWidth);
    applied["strength"] = numberOrText(s.coverAmount);
    applied["sweep"] = numberOrText(s.arcSweep);
    // Covers do not animate.
    const FadeWindow played = isObscuring(s.kind) ? FadeWindow{} : s.animation.fadeWindow(s.duration);
    applied["animation_in_duration"] = numberOrText(played.fadeIn);
    applied["animation_out_duration"] = numberOrText(played.fadeOut);
    Report rules;
    rules["strength"] = overlayLimit(2, 80);
    rules["sweep"] = overlayLimit(1, 359);
    return limitsReport(arguments, applied, rules);
}

// The state must be the edited one, since the overlay is looked up again by id and its current
// values are reported, not the requested ones.
JSONValue textAnswer(const Text& edit, const TimelineState& state) {
    const AIShortIDs ids(state);
    JSONValue::Object answer;
    answer["text_id"] = ids.shortID(edit.id);
    auto it = std::find_if(state.textOverlays.begin(), state.textOverlays.end(),
                           [&](const TextOverlay& t) { return t.id == edit.id; });
    if (it == state.textOverlays.end()) return JSONValue(std::move(answer));
    const TextOverlay& t = *it;
    const PixelSize canvas = state.canvasSize();
    const double W = canvas.width, H = canvas.height;

    JSONValue::Array warnings;
    // Checked when this call named a font; an edit that leaves the font alone does not bring the
    // warning up again.
    if (edit.font && !isFontInstalled(t.style.fontName))
        warnings.emplace_back("Font \"" + t.style.fontName +
                              "\" is not installed on this computer, so the text falls back to the system font.");

    // A number is laid out at its widest text with prefix and suffix, so the line count and the
    // broken-word check hold for more than the value it ends on.
    const std::string shown = t.number ? t.number->prefix + t.number->widestText() + t.number->suffix : t.text;
    const TextLayout layout = TextLayout::make(t, shown, {}, W, H);
    if (const auto word = brokenWord(layout.lines, shown))
        warnings.emplace_back("On this " + frameName(canvas.width, canvas.height) + " frame \"" + *word +
                              "\" does not fit on one line and is broken in the middle. Use a smaller font_size or a "
                              "wider box_width.");
    // Measured separately from the lines above; the overflow warning and the "block" entry both
    // rest on this rectangle.
    const QRectF block = RenderedText::frame(t, W, H);
    if (const auto overflow = blockOverflow(block, W, H))
        warnings.emplace_back("On this " + frameName(canvas.width, canvas.height) +
                              " frame the text block sticks out of the frame (" + overflowDescription(*overflow) +
                              "). x/y is the centre of a box box_width wide (" + twoDecimals(t.boxWidth) +
                              "): narrow box_width to put short text near an edge, move it, or use a smaller font_size.");

    answer["start"] = roundedTo(t.timelineStart, 3);
    answer["end"] = roundedTo(t.timelineStart + t.duration, 3);
    answer["x"] = roundedTo(t.centerX, 3);
    answer["y"] = roundedTo(t.centerY, 3);
    // Text with nothing to show counts as 0 lines, whatever the layout returns.
    answer["lines"] = shown.empty() ? 0 : static_cast<int>(layout.lines.size());
    // Edges as shares of the frame: 960 of 1920 is 0.5. They are not clamped, so a right edge at
    // 2112 gives 1.1 and shows how far the block sticks out. A canvas side of zero gives 0 instead
    // of a division by zero.
    const auto share = [](double value, double whole) { return whole > 0 ? roundedTo(value / whole, 2) : 0.0; };
    answer["block"] = JSONValue::array({share(block.left(), W), share(block.top(), H), share(block.right(), W),
                                        share(block.bottom(), H)});
    // Left out for an upright text; turns of up to a hundredth of a degree count as upright.
    if (std::abs(t.rotationDegrees) > 0.01) answer["rotation"] = roundedTo(t.rotationDegrees, 3);
    if (!warnings.empty()) answer["warnings"] = JSONValue(std::move(warnings));
    // Uses the arguments kept in the edit, so that the limits cover what this call asked for.
    AIEditReport::merge(textLimitsReport(edit.parameters, t), answer);
    return JSONValue(std::move(answer));
}

JSONValue shapeAnswer(const ShapeAnnotation& shape, const JSONValue& arguments, const TimelineState& state) {
    JSONValue shown = shapeToolJSON(shape, AIShortIDs(state).length());
    // Should the shape's JSON not be an object, the answer starts empty and still carries the
    // limits report.
    JSONValue::Object answer = shown.objectValue() ? *shown.objectValue() : JSONValue::Object{};
    AIEditReport::merge(shapeLimitsReport(arguments, shape), answer);
    return JSONValue(std::move(answer));
}

}  // namespace tavlen::AIOverlayEdits
