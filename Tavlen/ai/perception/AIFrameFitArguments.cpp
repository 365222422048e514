/*
 * Turns the framing arguments of a call into one AIFrameFit::Request, or throws an error the AI
 * can act on. parseFraming reads the single values first, then the crop, and then refuses
 * combinations that contradict each other. The region comes last, through parseRegion, which has
 * its own list of arguments it cannot stand beside.
 */
#include "Tavlen/ai/perception/AIFrameFitArguments.h"

#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "Tavlen/ai/router/AIToolResult.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

using mcpkit::JSONValue;

// An absent argument passes and gives nothing. parseFraming ignores the returned value and calls
// this only for the refusal.
std::optional<double> inRange(const AIToolArguments& a, const char* key, double lo, double hi) {
    const auto v = a.number(key);
    if (v && (!std::isfinite(*v) || *v < lo || *v > hi)) throw invalidParameterError(key, lo, hi, *v);
    return v;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

std::optional<TimelineRect> AIFrameFitArguments::parseRegion(const AIToolArguments& arguments) {
    const JSONValue* region = arguments.member("region");
    // No region is not an error, but a region that is there must be complete: all four numbers are
    // required.
    if (!region) return std::nullopt;
    if (!region->isObject())
        throw AIToolError("region must be {x, y, width, height}: fractions of the upright source picture, from its "
                          "top-left.");
    const AIToolArguments inner{*region};
    double values[4] = {};
    const char* keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const auto v = inner.number(keys[i]);
        if (!v) throw AIToolError(std::string(keys[i]) + " is required.");
        values[i] = *v;
    }
    const TimelineRect r{values[0], values[1], values[2], values[3]};
    // The small allowance on the two sums accepts a region that reaches the edge exactly but whose
    // sum is rounded to slightly more than 1.
    const bool valid = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
                       std::isfinite(r.height) && r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 &&
                       r.x + r.width <= 1 + 1e-12 && r.y + r.height <= 1 + 1e-12;
    if (!valid)
        throw AIToolError(
            "region must be inside 0–1: x/y ≥ 0, width/height > 0, x+width ≤ 1 and y+height ≤ 1.");
    // Being passed is what counts, not the value, so even follow=false clashes with a region. All
    // clashing names are collected, and the AI can remove them in one go.
    std::string clashing;
    for (const char* key : {"crop", "remove_black_bars", "focus", "focus_x", "focus_y", "follow", "x", "y", "scale",
                            "rotation", "flip_horizontal", "flip_vertical"})
        if (arguments.member(key)) clashing += (clashing.empty() ? "" : ", ") + std::string(key);
    if (!clashing.empty())
        throw AIToolError("region cannot be combined with " + clashing +
                          ". Use region with fit=fit (default) or fit=fill.");
    return r;
}

AIFrameFit::Request AIFrameFitArguments::parseFraming(const AIToolArguments& a) {
    AIFrameFit::Request r;
    // When fit is not passed, r.fit stays empty. The checks further down need that to tell manual
    // placement from fit and fill.
    if (const auto fit = a.choice("fit", {"fit", "fill"})) r.fit = *fit == "fill" ? AIFrameFit::Fit::fill : AIFrameFit::Fit::fit;
    r.x = a.number("x");
    r.y = a.number("y");
    r.scale = a.number("scale");
    // "subject" sets nothing and leaves the request's default focus, but it still counts as a
    // focus argument in the checks below.
    const auto focus = a.choice("focus", {"subject", "text", "center"});
    if (focus == "text") r.focus = AIFrameFit::Focus::text;
    if (focus == "center") r.focus = AIFrameFit::Focus::center;
    const auto focusX = a.number("focus_x");
    const auto focusY = a.number("focus_y");
    inRange(a, "x", -2, 3);
    inRange(a, "y", -2, 3);
    inRange(a, "scale", 0.05, 6);
    inRange(a, "focus_x", 0, 1);
    inRange(a, "focus_y", 0, 1);
    // One coordinate is enough, and the other falls to the middle: focus_x 0.2 alone gives the
    // point (0.2, 0.5).
    if (focusX || focusY) r.focusPoint = FocusPoint{clamp01(focusX.value_or(0.5)), clamp01(focusY.value_or(0.5))};

    if (const JSONValue* crop = a.member("crop")) {
        if (!crop->isObject())
            throw AIToolError(R"(crop must be an object like {"left": 0.1, "right": 0.1, "top": 0, "bottom": 0}.)");
        const AIToolArguments inner{*crop};
        double edges[4] = {};
        // The order matters: these values fill ClipCrop by position at the end of the block.
        const char* keys[4] = {"top", "bottom", "left", "right"};
        for (int i = 0; i < 4; ++i) {
            // An edge that is not passed stays 0. An empty crop object therefore still counts as a
            // crop, of nothing, and cannot be combined with remove_black_bars.
            if (!inner.member(keys[i])) continue;
            // NAN stands for "no usable number", so a wrong type ends in the same refusal as a bad
            // value, one that names the edge, such as crop.left.
            double value = NAN;
            try {
                value = inner.number(keys[i]).value_or(NAN);
            } catch (const AIToolError&) {
                // Not a number at all: refused below like any value outside the edge limits.
            }
            if (!std::isfinite(value) || value < 0 || value > AIFrameFit::maximumInset)
                throw invalidParameterError(std::string("crop.") + keys[i], 0, AIFrameFit::maximumInset, value);
            edges[i] = std::clamp(value, 0.0, AIFrameFit::maximumInset);
        }
        r.crop = ClipCrop{edges[0], edges[1], edges[2], edges[3]};
    }
    r.removeBlackBars = a.boolean("remove_black_bars").value_or(false);
    if (r.crop && r.removeBlackBars) throw AIToolError("Pass either crop or remove_black_bars, not both.");

    // Focus needs fit=fill. It is refused both when fit is missing and when it is fit=fit; the
    // missing case comes first, so a call with focus and x hears about the focus.
    const bool anyFocus = focus.has_value() || r.focusPoint.has_value();
    const char* focusOnlyWithFill = "focus, focus_x and focus_y only apply with fit=fill.";
    if (!r.fit && anyFocus) throw AIToolError(focusOnlyWithFill);
    if (r.fit && (r.x || r.y || r.scale))
        throw AIToolError("Use fit to fill or fit the frame, or x/y/scale to place the picture yourself, not both.");
    if (r.fit == AIFrameFit::Fit::fit && anyFocus) throw AIToolError(focusOnlyWithFill);

    const auto follow = a.boolean("follow");
    // Passing follow at all requires fit=fill, even as false. When it is not passed it becomes
    // true whatever the fit is.
    if (follow && r.fit != AIFrameFit::Fit::fill) throw AIToolError("follow only applies with fit=fill.");
    r.follow = follow.value_or(true);

    r.region = parseRegion(a);
    // Filled in only now, so that the checks above judge the fit the call really passed. A region
    // on its own is thus shown whole, as with fit=fit.
    if (r.region && !r.fit) r.fit = AIFrameFit::Fit::fit;
    return r;
}

}  // namespace tavlen
