/*
 * Checks how the framing arguments of a tool call are parsed, and how a number outside its range
 * is reported. JSON text is decoded into arguments and parsed; the tests then look either at the
 * message of the error thrown or at the fields of the result. The refusals are mostly about
 * arguments that exclude each other or need another one, the accepted cases about defaults and
 * tolerance. The last test builds the range error directly, to reach its structured details and
 * its special wordings.
 */
#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "Tavlen/ai/perception/AIFrameFitArguments.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

AIToolArguments args(const char* json) { return AIToolArguments{JSONValue::decode(json)}; }

// Returns the message of a refused call, or an empty string when the arguments are accepted. Other
// kinds of exception are not caught, so they fail the test instead of passing for a refusal.
std::string refusal(const char* json) {
    try {
        AIFrameFitArguments::parseFraming(args(json));
    } catch (const AIToolError& e) {
        return e.message();
    }
    return "";
}

// Messages are compared word for word, so a change of wording has to be made here too. Numbers are
// written with a decimal point even when whole, as in "requested 7.0". The region that starts at
// 0.5 with a width of 0.6 is refused because it would reach 1.1.
TEST(AIFrameFitArguments, Refusals) {
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"fit": "fill", "x": 0.5})",
         "Use fit to fill or fit the frame, or x/y/scale to place the picture yourself, not both."},
        {R"({"focus": "text"})", "focus, focus_x and focus_y only apply with fit=fill."},
        {R"({"fit": "fit", "focus_x": 0.3})", "focus, focus_x and focus_y only apply with fit=fill."},
        {R"({"follow": false})", "follow only applies with fit=fill."},
        {R"({"crop": [0.1]})",
         R"(crop must be an object like {"left": 0.1, "right": 0.1, "top": 0, "bottom": 0}.)"},
        {R"({"crop": {"left": 0.1}, "remove_black_bars": true})", "Pass either crop or remove_black_bars, not both."},
        {R"({"region": [0, 0, 1, 1]})",
         "region must be {x, y, width, height}: fractions of the upright source picture, from its top-left."},
        {R"({"region": {"x": 0.5, "y": 0, "width": 0.6, "height": 1}})",
         "region must be inside 0–1: x/y ≥ 0, width/height > 0, x+width ≤ 1 and y+height ≤ 1."},
        {R"({"region": {"x": 0, "y": 0, "width": 1}})", "height is required."},
        {R"({"region": {"x": 0, "y": 0, "width": 1, "height": 1}, "rotation": 90, "x": 0.5})",
         "region cannot be combined with x, rotation. Use region with fit=fit (default) or fit=fill."},
        {R"({"scale": 7})", "scale must be 0.05 to 6.0; requested 7.0. Use 6.0. Nothing was applied."},
        {R"({"crop": {"left": 0.5}})", "crop.left must be 0.0 to 0.45; requested 0.5. Use 0.45. Nothing was applied."},
        {R"({"fit": "stretch"})", "fit must be one of: fit, fill."},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.json), c.message) << c.json;
}

TEST(AIFrameFitArguments, AcceptedCombinations) {
    // Placing the picture by x and y leaves the fit unset, since the two exclude each other.
    // Following is on unless it is turned off.
    auto r = AIFrameFitArguments::parseFraming(args(R"({"x": 0.5, "y": 0.5})"));
    EXPECT_FALSE(r.fit);
    EXPECT_EQ(r.x, 0.5);
    EXPECT_TRUE(r.follow);

    // The fit word is matched without regard to case, and the focus coordinate left out falls to
    // the middle, 0.5.
    r = AIFrameFitArguments::parseFraming(args(R"({"fit": "FILL", "focus_x": 0.3})"));
    EXPECT_EQ(r.fit, AIFrameFit::Fit::fill);
    EXPECT_EQ(r.focusPoint, (FocusPoint{0.3, 0.5}));

    r = AIFrameFitArguments::parseFraming(args(R"({"fit": "fill", "follow": false, "focus": "text"})"));
    EXPECT_FALSE(r.follow);
    EXPECT_EQ(r.focus, AIFrameFit::Focus::text);

    // The right edge comes to 1.0000000000005. Such a rounding remainder is tolerated, while a
    // real excess is refused. A region without a fit gets "fit".
    r = AIFrameFitArguments::parseFraming(args(R"({"region": {"x": 0.5, "y": 0, "width": 0.5000000000005, "height": 1}})"));
    EXPECT_EQ(r.fit, AIFrameFit::Fit::fit);
    ASSERT_TRUE(r.region);

    // Numbers written as strings are accepted, and edges not named become 0. In the expected crop
    // the top comes first and the left third.
    r = AIFrameFitArguments::parseFraming(args(R"({"crop": {"left": "0.1", "top": 0.2}})"));
    ASSERT_TRUE(r.crop);
    EXPECT_EQ(*r.crop, (ClipCrop{0.2, 0, 0.1, 0}));
}

TEST(AIInvalidParameter, DetailsNameTheRangeAndTheNearestValue) {
    // The value 0.6 lies above the maximum, so the nearest allowed value, 0.45, is the one
    // suggested.
    const AIToolError e = invalidParameterError("crop.top", 0, 0.45, 0.6);
    ASSERT_TRUE(e.details);
    const JSONValue& d = *e.details;
    EXPECT_EQ(*d["status"]->stringValue(), "invalid_parameter");
    EXPECT_EQ(d["suggested"]->doubleValue(), 0.45);
    EXPECT_EQ((*d["allowed"])["maximum"]->doubleValue(), 0.45);
    EXPECT_EQ(d["retryable"]->boolValue(), false);
    EXPECT_EQ(*d["suggestion"]->stringValue(), "Use region to select a rectangle beyond manual crop edge limits.");
    // The extra advice belongs to the crop edges; for another parameter the member is absent
    // rather than empty.
    EXPECT_FALSE(invalidParameterError("x", -2, 3, 5).details->operator[]("suggestion"));
    // The minimum 4 is above the maximum 2, so no value would do. The message says so instead of
    // offering a nearest one.
    EXPECT_EQ(invalidParameterError("source_in", 4, 2, 5).message(),
              "source_in must be 4.0 to 2.0; requested 5.0. No valid source window remains; use a longer source or an "
              "earlier source_in. Nothing was applied.");
    // A missing minimum is written as "unbounded", and the nearest value is then the maximum.
    EXPECT_EQ(invalidParameterError("gain", std::nullopt, 2, 5).message(),
              "gain must be unbounded to 2.0; requested 5.0. Use 2.0. Nothing was applied.");
}

}  // namespace
}  // namespace tavlen
