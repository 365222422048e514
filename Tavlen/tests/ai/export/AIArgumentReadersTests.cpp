// The readers of colour, text and shape arguments, against the numbers the tools promise.
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/export/AIColorArgument.h"
#include "Tavlen/ai/export/AIShapeChange.h"
#include "Tavlen/ai/export/AITextChange.h"
#include "Tavlen/ai/export/AITextLanguage.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/TextOverlay.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// Checks how tool arguments given as JSON become colours, text overlay changes and shapes, and how
// these are written back as JSON. Most tests parse a JSON text into a change and then either read
// its fields or apply it to an overlay or shape, because some rules act while the arguments are
// read and others only once the change meets its target. Refused input is compared by its whole
// message, so rewording a message in the readers breaks a test here. The last test covers guessing
// a language from a list of texts.
AIToolArguments args(const std::string& json) { return AIToolArguments{JSONValue::decode(json)}; }

// Turns the error a reader throws into its text, so a refusal can be compared in one line. Input
// that is accepted gives "<accepted>", which then shows up in the failed comparison. Only
// AIToolError is caught; another exception leaves the function and fails the test.
std::string refusal(const std::function<void()>& read) {
    try {
        read();
    } catch (const AIToolError& error) {
        return error.message();
    }
    return "<accepted>";
}

TEST(AIColorArgument, NamesAndHexDigits) {
    struct Case {
        const char* text;
        double r, g, b, a;
    };
    // Names are matched without regard to case, and blanks around the text are ignored. Hex pairs
    // are divided by 255: 88 is 136, hence 136/255, and an alpha of 80 is 128/255. Six digits,
    // with or without the #, mean full opacity.
    const Case cases[] = {
        {"white", 1, 1, 1, 1},        {"black", 0, 0, 0, 1},         {"yellow", 1, 0.85, 0.1, 1},
        {"red", 0.95, 0.2, 0.2, 1},   {"orange", 1, 0.55, 0.1, 1},   {"green", 0.2, 0.8, 0.35, 1},
        {"blue", 0.2, 0.45, 1, 1},    {"cyan", 0.1, 0.85, 0.95, 1},  {"purple", 0.6, 0.3, 0.95, 1},
        {"pink", 1, 0.45, 0.7, 1},    {"gray", 0.5, 0.5, 0.5, 1},    {"GREY", 0.5, 0.5, 0.5, 1},
        {"  #FF8800 ", 1, 136.0 / 255, 0, 1}, {"ff8800", 1, 136.0 / 255, 0, 1},
        {"#ff880080", 1, 136.0 / 255, 0, 128.0 / 255},
    };
    // The first twelve rows above are the names, with both spellings of gray counted. A name added
    // to namedColors() fails here, as a reminder to give it a row.
    EXPECT_EQ(namedColors().size(), 12u);
    for (const Case& c : cases) {
        const auto color = parseColorArgument(c.text);
        ASSERT_TRUE(color) << c.text;
        EXPECT_NEAR(color->red, c.r, 1e-12) << c.text;
        EXPECT_NEAR(color->green, c.g, 1e-12) << c.text;
        EXPECT_NEAR(color->blue, c.b, 1e-12) << c.text;
        EXPECT_NEAR(color->opacity, c.a, 1e-12) << c.text;
    }
    // These mean "no colour" and give an empty result, while an unknown name is refused. Empty and
    // blank text belong to the first group.
    for (const char* none : {"none", "Transparent", "clear", "", "   "}) EXPECT_FALSE(parseColorArgument(none)) << none;
    EXPECT_EQ(refusal([] { parseColorArgument("#ff88"); }), "Colour \"#ff88\" is not #RRGGBB, #RRGGBBAA or a colour name.");
    // The message quotes the text as it was given, leading blank included, although the match
    // itself ignores blanks.
    EXPECT_EQ(refusal([] { parseColorArgument(" Mauve"); }), "Colour \" Mauve\" is not #RRGGBB, #RRGGBBAA or a colour name.");
    EXPECT_EQ(refusal([] { parseColorArgument("#12345g"); }), "Colour \"#12345g\" is not #RRGGBB, #RRGGBBAA or a colour name.");
}

TEST(AIColorArgument, HexWritingClampsAndDropsNearlyOpaqueAlpha) {
    EXPECT_EQ(hexColorString(1, 136.0 / 255, 0, 1), "#FF8800");
    EXPECT_EQ(hexColorString(1, 1, 1, 0.999), "#FFFFFF");
    // Alpha is left out from 0.999 upwards. Just below that it is written, even though 0.9989 *
    // 255 = 254.7 rounds to FF and looks opaque.
    EXPECT_EQ(hexColorString(1, 1, 1, 0.9989), "#FFFFFFFF");
    // Channels are clamped to 0..1 before scaling, so 1.2 gives FF and -0.1 gives 00. 0.5 * 255 =
    // 127.5 rounds up to 80.
    EXPECT_EQ(hexColorString(1.2, -0.1, 0.5, 0.5), "#FF008080");
}

TEST(AITextChange, PositionsAndCoordinates) {
    // An explicit x wins over the position's own, while y still comes from the position. Without
    // x, as in the next case, the position centres the text at 0.5.
    const auto placed = AITextChange::parse(args(R"({"position": "lower_third", "x": 0.2})"));
    EXPECT_EQ(placed.centerX, 0.2);
    EXPECT_EQ(placed.centerY, 0.72);
    const auto top = AITextChange::parse(args(R"({"position": "TOP"})"));
    EXPECT_EQ(top.centerX, 0.5);
    EXPECT_EQ(top.centerY, 0.12);
    EXPECT_EQ(positionCenterY("upper_third"), 0.33);
    EXPECT_EQ(positionCenterY("center"), 0.5);
    EXPECT_EQ(positionCenterY("bottom"), 0.88);
}

TEST(AITextChange, StrokeShadowAndBackground) {
    TextOverlay plain;
    // Starts without a stroke, so that apply has to create one and fill in what the arguments
    // leave out: black for a width alone, width 4 for a colour alone.
    plain.style.stroke.reset();
    TextOverlay widened = plain;
    AITextChange::parse(args(R"({"stroke_width": 6})")).apply(widened);
    ASSERT_TRUE(widened.style.stroke);
    EXPECT_EQ(widened.style.stroke->width, 6);
    EXPECT_EQ(widened.style.stroke->color, SubtitleColor::black);
    TextOverlay red = plain;
    AITextChange::parse(args(R"({"stroke_color": "red"})")).apply(red);
    ASSERT_TRUE(red.style.stroke);
    EXPECT_EQ(red.style.stroke->width, 4);
    EXPECT_EQ(red.style.stroke->color, *parseColorArgument("red"));
    // A colour of none removes the stroke, even with a width in the same call.
    AITextChange::parse(args(R"({"stroke_color": "none", "stroke_width": 9})")).apply(red);
    EXPECT_FALSE(red.style.stroke);

    TextOverlay boxed = plain;
    AITextChange::parse(args(R"({"background_color": "#00000080"})")).apply(boxed);
    ASSERT_TRUE(boxed.style.background);
    EXPECT_EQ(boxed.style.background->cornerRadius, 12);
    AITextChange::parse(args(R"({"background_color": "Transparent", "shadow": false})")).apply(boxed);
    EXPECT_FALSE(boxed.style.background);
    EXPECT_FALSE(boxed.style.shadow);
    AITextChange::parse(args(R"({"shadow": true})")).apply(boxed);
    EXPECT_EQ(boxed.style.shadow, TextStyle::defaultValue().shadow);

    EXPECT_EQ(refusal([] { AITextChange::parse(args(R"({"color": "none"})")); }), "color cannot be none.");
    EXPECT_EQ(refusal([] { AITextChange::parse(args(R"({"font_size": "big"})")); }), "font_size must be a number.");
}

TEST(AITextChange, EscapedLineBreaksAndRollingNumbers) {
    TextOverlay overlay;
    // The raw string holds two backslashes, which JSON decodes to one, so the reader receives a
    // backslash followed by the letter n and must turn the pair into a real line break.
    AITextChange::parse(args(R"({"text": "one\\ntwo"})")).apply(overlay);
    EXPECT_EQ(overlay.text, "one\ntwo");

    TextOverlay fresh;
    AITextChange::parse(args(R"({"number": {"to": 50}})")).apply(fresh);
    ASSERT_TRUE(fresh.number);
    EXPECT_EQ(fresh.number->from, 0);
    EXPECT_EQ(fresh.number->to, 50);
    EXPECT_EQ(fresh.number->duration, 1.5);
    EXPECT_EQ(fresh.number->style, NumberRollStyle::count);
    EXPECT_TRUE(fresh.number->groupsThousands);

    TextOverlay rolled;
    rolled.text = " ";
    rolled.number = NumberRoll{};
    rolled.number->to = 1250;
    rolled.number->prefix = "$";
    // Removal wins over the other number fields: the text becomes the old end value of 1250 with
    // its prefix, not 3. This happens because the overlay's text is blank; the titled overlay
    // below keeps its own.
    AITextChange::parse(args(R"({"number": {"remove": true, "to": 3}})")).apply(rolled);
    EXPECT_FALSE(rolled.number);
    EXPECT_EQ(rolled.text, "$" + NumberRoll::formatNumber(1250, 0, true));

    TextOverlay titled = rolled;
    titled.text = "Total";
    titled.number = NumberRoll{};
    AITextChange::parse(args(R"({"number": {"remove": true}})")).apply(titled);
    EXPECT_EQ(titled.text, "Total");
    EXPECT_FALSE(titled.number);

    EXPECT_EQ(refusal([] { AITextChange::parse(args(R"({"number": 5})")); }),
              "number must be an object, e.g. {\"from\": 0, \"to\": 100}.");
    // An explicit null counts as no number change, whereas a value of the wrong type is refused.
    EXPECT_FALSE(AITextChange::parse(args(R"({"number": null})")).number);
    EXPECT_EQ(refusal([] { AITextChange::parse(args(R"({"number": {"decimals": 1.5}})")); }),
              "decimals must be a whole number.");
    const JSONValue shown = numberRollToolJSON(*fresh.number);
    EXPECT_EQ(shown.encodedString(), R"({"from":0,"seconds":1.5,"style":"count","to":50})");
}

TEST(AIShapeChange, NumbersAreClampedWhileRead) {
    // Width and length set the same field, and width wins when both are given: 0 is raised to 0.02
    // and the 0.5 is ignored. Length alone is used further down.
    const auto c = AIShapeChange::parse(args(R"({"kind": "arc", "width": 0, "length": 0.5, "sweep": 400, "strength": 100,
        "line_width": 0.5, "animation_in_duration": 9})"));
    EXPECT_EQ(c.width, 0.02);
    EXPECT_EQ(c.sweep, 359);
    EXPECT_EQ(c.strength, 80);
    EXPECT_EQ(c.lineWidth, 1);
    EXPECT_EQ(c.animationInDuration, 5);
    EXPECT_EQ(AIShapeChange::parse(args(R"({"length": 0.5})")).width, 0.5);
    EXPECT_EQ(AIShapeChange::parse(args(R"({"sweep": 0})")).sweep, 1);
    EXPECT_EQ(refusal([] { AIShapeChange::parse(args(R"({"color": "clear"})")); }),
              "A shape needs a colour; \"none\" is not allowed.");
    // Parsing accepts arguments without a kind; the refusal comes from makeShape, which has no
    // existing shape to take one from.
    EXPECT_EQ(refusal([] { AIShapeChange{}.makeShape(0); }),
              "kind is required when adding a shape: line, rectangle, square, circle, arc, blur or mosaic.");
}

TEST(AIShapeChange, KindRulesAfterEveryChange) {
    struct Case {
        const char* json;
        double rotation;
        double width, height;
        bool filled;
    };
    // Rotation depends on the kind: a rectangle drops it, a line clamps it (135 to 90), and an arc
    // wraps it, so 270 becomes -90 and -180 becomes 180. Squares and circles take their height
    // from the width, which is why the 0.5 is lost. A line has no height and cannot be filled.
    const Case cases[] = {
        {R"({"kind": "rectangle", "rotation": 30})", 0, 0.3, 0.22, false},
        {R"({"kind": "line", "rotation": 135})", 90, 0.3, 0, false},
        {R"({"kind": "arc", "rotation": 270})", -90, 0.2, 0.2, false},
        {R"({"kind": "arc", "rotation": -180})", 180, 0.2, 0.2, false},
        {R"({"kind": "square", "height": 0.5})", 0, 0.2, 0.2, false},
        {R"({"kind": "circle", "filled": true})", 0, 0.2, 0.2, true},
        {R"({"kind": "line", "filled": true})", 0, 0.3, 0, false},
    };
    for (const Case& c : cases) {
        const ShapeAnnotation shape = AIShapeChange::parse(args(c.json)).makeShape(4);
        EXPECT_EQ(shape.rotationDegrees, c.rotation) << c.json;
        EXPECT_DOUBLE_EQ(shape.width, c.width) << c.json;
        EXPECT_DOUBLE_EQ(shape.height, c.height) << c.json;
        EXPECT_EQ(shape.isFilled, c.filled) << c.json;
        EXPECT_EQ(shape.timelineStart, 4) << c.json;
    }
    // A mosaic drops the requested entrance animation. Its default cover amount differs from that
    // of a blur.
    const ShapeAnnotation mosaic = AIShapeChange::parse(args(R"({"kind": "mosaic", "animation_in": "fade"})")).makeShape(0);
    EXPECT_EQ(mosaic.animation.entrance, ShapeAnimationKind::none);
    EXPECT_EQ(mosaic.coverAmount, 22);
    EXPECT_EQ(AIShapeChange::parse(args(R"({"kind": "blur"})")).makeShape(0).coverAmount, 28);
    // A kind given to an existing shape changes it, and the new kind's rules apply.
    ShapeAnnotation turned = AIShapeChange::parse(args(R"({"kind": "rectangle", "width": 0.4})")).makeShape(0);
    AIShapeChange::parse(args(R"({"kind": "circle"})")).apply(turned);
    // The circle's height follows the width of 0.4 that the rectangle already had.
    EXPECT_EQ(turned.height, 0.4);
}

TEST(AIShapeChange, ToolJSONShowsWhatEachKindHas) {
    ShapeAnnotation circle = AIShapeChange::parse(args(R"({"kind": "circle", "filled": true})")).makeShape(1);
    JSONValue json = shapeToolJSON(circle, 4);
    EXPECT_EQ(json["filled"]->boolValue(), true);
    // A null pointer here means the key is absent: a filled shape has no outline width to show.
    EXPECT_EQ(json["line_width"], nullptr);
    // The default colour has the same channels as the name yellow: 0.85 * 255 = 216.75 rounds to
    // D9, and 0.1 * 255 = 25.5 to 1A.
    EXPECT_EQ(*json.stringMember("color"), "#FFD91A");
    // The second argument of shapeToolJSON sets how many characters of the id are shown.
    EXPECT_EQ(json.stringMember("id")->size(), 4u);
    const ShapeAnnotation line = AIShapeChange::parse(args(R"({"kind": "line", "filled": true, "rotation": 0.005})")).makeShape(0);
    json = shapeToolJSON(line, 6);
    EXPECT_NE(json["line_width"], nullptr);
    // A turn as small as 0.005 degrees is left out for a line, while an arc shows its rotation
    // even at 0.
    EXPECT_EQ(json["rotation"], nullptr);
    const ShapeAnnotation arc = AIShapeChange::parse(args(R"({"kind": "arc"})")).makeShape(0);
    EXPECT_EQ(shapeToolJSON(arc, 6)["rotation"]->doubleValue(), 0);
    const ShapeAnnotation blur = AIShapeChange::parse(args(R"({"kind": "blur", "hidden": true})")).makeShape(0);
    json = shapeToolJSON(blur, 6);
    EXPECT_EQ(json["color"], nullptr);
    // A blur reports its cover amount as strength, here the default of 28, and has no colour.
    EXPECT_EQ(json["strength"]->doubleValue(), 28);
    EXPECT_EQ(json["hidden"]->boolValue(), true);
}

TEST(AITextLanguage, GuessesOnlyWhenSure) {
    EXPECT_FALSE(guessTextLanguage({}));
    EXPECT_FALSE(guessTextLanguage({"  ", "\n"}));
    EXPECT_EQ(guessTextLanguage({"The weather is nice today.", "We are going to the beach with the children."}), "en");
    // Digits and signs carry no language, so the result stays empty, just as for an empty list or
    // blank texts.
    EXPECT_FALSE(guessTextLanguage({"12 34 %% ++"}));
}

}  // namespace
}  // namespace tavlen
