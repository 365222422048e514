// The answers of the text and shape edits: which numbers the overlay clamped and the limits
// that did it, where the text block lands on the frame and the warnings about it.
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/overlays/AIOverlayEdits.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/TextOverlay.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

#include <clocale>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// Runs text and shape edits against a timeline state held by the fixture and checks the JSON
// answers built from it. An edit first changes `state`; the answer is then made from what the
// state holds, so it shows the numbers in effect beside those asked for. The helpers add an
// overlay, look up its short id and change it, in that order. Within one test the overlays pile up
// in `state`, and the id picks out the one being tested.
class AIOverlayAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        testing::eventLoop();
        // The warnings tested below name the 1920×1080 frame that goes with this ratio.
        state.canvasRatio = CanvasRatio::wide16x9;
    }
    // Adds a text with `setup`, then changes it with `change` (the id is filled in).
    JSONValue textAfter(JSONValue::Object setup, JSONValue::Object change) {
        const auto added = AIOverlayEdits::planTextEdit(AIToolArguments{JSONValue(std::move(setup))}, state, 0);
        // The short id is worked out after the add, when `state` already holds the text. `change`
        // is a copy, so the case table stays as it was.
        change["text_id"] = AIShortIDs(state).shortID(added.id);
        const auto edit = AIOverlayEdits::planTextEdit(AIToolArguments{JSONValue(change)}, state, 0);
        return AIOverlayEdits::textAnswer(edit, state);
    }
    // Works like textAfter, but planShapeEdit returns just the id, so the shape is looked up again
    // after the change to get its final numbers. The answer also needs the change itself, to tell
    // what was requested.
    JSONValue shapeAfter(JSONValue::Object setup, JSONValue::Object change) {
        const platform::Uuid id = AIOverlayEdits::planShapeEdit(AIToolArguments{JSONValue(std::move(setup))}, state, 0);
        change["shape_id"] = AIShortIDs(state).shortID(id);
        AIOverlayEdits::planShapeEdit(AIToolArguments{JSONValue(change)}, state, 0);
        for (const ShapeAnnotation& s : state.shapes)
            if (s.id == id) return AIOverlayEdits::shapeAnswer(s, JSONValue(change), state);
        return {};
    }
    TimelineState state;
};

const JSONValue* at(const JSONValue& value, std::string_view key) { return value[key]; }

// Gives an empty list for a null pointer or a non-object, so a missing key and an empty object
// look alike. A test that cares about the difference must check the pointer first.
std::vector<std::string> keysOf(const JSONValue* object) {
    std::vector<std::string> keys;
    if (object && object->objectValue())
        for (const auto& [key, value] : *object->objectValue()) keys.push_back(key);
    return keys;
}

// Also checks the reason of each entry on the way. An answer without adjustments gives an empty
// list.
std::vector<std::string> adjustedOf(const JSONValue& answer) {
    std::vector<std::string> names;
    if (const JSONValue* list = at(answer, "adjustments"); list && list->arrayValue())
        for (const JSONValue& a : *list->arrayValue()) {
            EXPECT_EQ(*at(a, "reason")->stringValue(), AIOverlayEdits::overlayLimitReason);
            names.push_back(*at(a, "parameter")->stringValue());
        }
    return names;
}

// Dereferences without checking, so `key` must be present in "applied" and hold a number.
double appliedNumber(const JSONValue& answer, const std::string& key) {
    return *at(*at(answer, "applied"), key)->doubleValue();
}

TEST_F(AIOverlayAnswers, TextNumbersAreClampedAndReported) {
    using O = JSONValue::Object;
    struct Case {
        const char* name;
        O setup, change;
        std::vector<std::string> reported;  // keys of "requested"/"applied"
        std::vector<std::string> adjusted;
        std::vector<std::string> limits;
        std::map<std::string, double> applied;
    };
    const O plain{{"text", "Hello"}};
    const O animated{{"text", "Hello"}, {"animation_in", "fade"}, {"animation_out", "fade"}};
    const O exitOnly{{"text", "Hello"}, {"animation_out", "fade"}};
    // The text lasts 3 s, so two windows of 2 s do not fit and get 1.5 s each. Without an entrance
    // its window becomes 0, and the exit keeps its 2 s. A width of "0.5" is read as a number and
    // is no adjustment, yet its limits are still listed. The number edit names just `to`, so other
    // fields in the applied value must not count as a change.
    const Case cases[] = {
        {"a font size below the least", plain, {{"font_size", 8}}, {"font_size"}, {"font_size"}, {"font_size"}, {{"font_size", 12}}},
        {"only text and colour", plain, {{"text", "Hi"}, {"color", "#FF0000"}}, {}, {}, {}, {}},
        {"a centre beyond the frame", plain, {{"x", 1.4}}, {"x"}, {"x"}, {"x"}, {{"x", 1}}},
        {"windows longer than the text", animated, {{"animation_in_duration", 2}, {"animation_out_duration", 2}},
         {"animation_in_duration", "animation_out_duration"}, {"animation_in_duration", "animation_out_duration"}, {},
         {{"animation_in_duration", 1.5}, {"animation_out_duration", 1.5}}},
        {"no entrance plays no entrance window", exitOnly, {{"animation_in_duration", 2}, {"animation_out_duration", 2}},
         {"animation_in_duration", "animation_out_duration"}, {"animation_in_duration"}, {},
         {{"animation_in_duration", 0}, {"animation_out_duration", 2}}},
        {"a stroke width without a stroke", plain, {{"stroke_color", "none"}, {"stroke_width", 6}}, {"stroke_width"},
         {"stroke_width"}, {"stroke_width"}, {{"stroke_width", 0}}},
        {"a width given as text", plain, {{"box_width", "0.5"}}, {"box_width"}, {}, {"box_width"}, {{"box_width", 0.5}}},
        {"a number compared on the keys asked", plain, {{"number", JSONValue::object({{"to", 50}})}}, {"number"}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONValue answer = textAfter(c.setup, c.change);
        EXPECT_EQ(keysOf(at(answer, "requested")), c.reported);
        EXPECT_EQ(keysOf(at(answer, "applied")), c.reported);
        EXPECT_EQ(adjustedOf(answer), c.adjusted);
        // Needed because keysOf would let a missing "limits" pass as an empty one.
        ASSERT_TRUE(at(answer, "limits"));
        EXPECT_EQ(keysOf(at(answer, "limits")), c.limits);
        for (const auto& [key, value] : c.applied) EXPECT_NEAR(appliedNumber(answer, key), value, 1e-9) << key;
    }
    const JSONValue fonts = textAfter(plain, {{"font_size", 8}});
    EXPECT_EQ(*at(*at(fonts, "limits"), "font_size"),
              JSONValue::object({{"minimum", 12}, {"maximum", 1000}, {"policy", "clamp"}}));
    const JSONValue centre = textAfter(plain, {{"y", -1}});
    EXPECT_EQ(*at(*at(centre, "limits"), "y"), JSONValue::object({{"minimum", 0}, {"maximum", 1}, {"policy", "clamp"}}));
}

TEST_F(AIOverlayAnswers, ShapeNumbersAreClampedAndReported) {
    using O = JSONValue::Object;
    struct Case {
        const char* name;
        O setup, change;
        std::vector<std::string> adjusted;
        std::vector<std::string> limits;
        std::map<std::string, double> applied;
    };
    // Limits are listed for clamped parameters even when the value fits, as with x at 0.25.
    // Rotation wraps instead, 450 - 360 = 90, so it is reported as adjusted but has no limits. A
    // parameter the kind does not use is answered with 0.
    const Case cases[] = {
        {"a blur's strength above the most", {{"kind", "blur"}}, {{"strength", 100}}, {"strength"}, {"strength"}, {{"strength", 80}}},
        {"a line's length is its width", {{"kind", "line"}}, {{"length", 0.5}}, {}, {}, {{"length", 0.5}}},
        {"a blur does not animate", {{"kind", "blur"}}, {{"animation_in_duration", 1}}, {"animation_in_duration"}, {},
         {{"animation_in_duration", 0}}},
        {"an arc's rotation wraps", {{"kind", "arc"}}, {{"rotation", 450}}, {"rotation"}, {}, {{"rotation", 90}}},
        {"a rectangle does not turn", {{"kind", "rectangle"}}, {{"rotation", 20}}, {"rotation"}, {}, {{"rotation", 0}}},
        {"a centre inside", {{"kind", "circle"}}, {{"x", 0.25}}, {}, {"x"}, {{"x", 0.25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONValue answer = shapeAfter(c.setup, c.change);
        EXPECT_EQ(adjustedOf(answer), c.adjusted);
        EXPECT_EQ(keysOf(at(answer, "limits")), c.limits);
        for (const auto& [key, value] : c.applied) EXPECT_NEAR(appliedNumber(answer, key), value, 1e-9) << key;
        EXPECT_TRUE(at(answer, "kind") && at(answer, "id"));
    }
    const JSONValue line = shapeAfter({{"kind", "line"}}, {{"length", 0.5}});
    // The change also carries shape_id, which must not show up among the requested numbers.
    EXPECT_EQ(keysOf(at(line, "requested")), std::vector<std::string>{"length"});
    EXPECT_EQ(*at(line, "color")->stringValue(), "#FFD91A");
    EXPECT_EQ(*at(line, "line_width")->doubleValue(), 6);
    const JSONValue circle = shapeAfter({{"kind", "circle"}, {"width", 0.3}}, {{"x", 0.5}});
    EXPECT_EQ(*at(circle, "width")->doubleValue(), 0.3);
    EXPECT_FALSE(at(circle, "height"));
}

TEST_F(AIOverlayAnswers, TheTextAnswerPlacesTheBlockOnTheFrame) {
    const JSONValue centred = textAfter({{"text", "Title"}}, {{"start", 1}});
    const JSONValue::Array& block = *at(centred, "block")->arrayValue();
    ASSERT_EQ(block.size(), 4u);
    // The edges at 0.1 and 0.9 lie evenly around the centre at 0.5, so the third number is the
    // right edge and not a width.
    EXPECT_DOUBLE_EQ(*block[0].doubleValue(), 0.1);
    EXPECT_DOUBLE_EQ(*block[2].doubleValue(), 0.9);
    EXPECT_EQ(*at(centred, "lines")->doubleValue(), 1);
    EXPECT_DOUBLE_EQ(*at(centred, "start")->doubleValue(), 1);
    // The change gives just the start; the end lies 3 s after it, so the length is kept.
    EXPECT_DOUBLE_EQ(*at(centred, "end")->doubleValue(), 4);
    EXPECT_FALSE(at(centred, "warnings"));
    EXPECT_FALSE(at(centred, "rotation"));

    // A turn as small as 0.005 is left out of the answer, as if there were none.
    EXPECT_FALSE(at(textAfter({{"text", "Tilt"}}, {{"rotation", 0.005}}), "rotation"));
    EXPECT_DOUBLE_EQ(*at(textAfter({{"text", "Tilt"}}, {{"rotation", 12.5}}), "rotation")->doubleValue(), 12.5);

    // A rolling number is measured with its widest value, prefix and suffix.
    const JSONValue number = textAfter({{"number", JSONValue::object({{"from", 0}, {"to", 1000000}, {"suffix", " views"}})}},
                                       {{"font_size", 120}});
    EXPECT_EQ(*at(number, "lines")->doubleValue(), 1);
    // A left edge before the centre shows that the block has a width, without tying the test to
    // one font's measurements.
    EXPECT_LT(*at(number, "block")->arrayValue()->at(0).doubleValue(), 0.5);
}

TEST_F(AIOverlayAnswers, WarningsNameTheArgumentsToChange) {
    // The box is 0.1 × 1920 = 192 pixels wide, too narrow for this word at size 120, and there is
    // no space to break it at.
    const JSONValue broken = textAfter({{"text", "Extraordinarily"}}, {{"box_width", 0.1}, {"font_size", 120}});
    ASSERT_TRUE(at(broken, "warnings"));
    const auto& warnings = *at(broken, "warnings")->arrayValue();
    EXPECT_EQ(*warnings.front().stringValue(),
              "On this 1920\u00D71080 frame \"Extraordinarily\" does not fit on one line and is broken in the middle. "
              "Use a smaller font_size or a wider box_width.");

    // Centred on the top left corner, the box has half its width, about 0.167, left of the frame.
    // The amounts depend on the font, so the text is checked in pieces around them.
    const JSONValue edge = textAfter({{"text", "Corner"}}, {{"x", 0}, {"y", 0}, {"box_width", 0.333}});
    ASSERT_TRUE(at(edge, "warnings"));
    const std::string overflow = *at(edge, "warnings")->arrayValue()->back().stringValue();
    EXPECT_EQ(overflow.rfind("On this 1920\u00D71080 frame the text block sticks out of the frame (top by ", 0), 0u) << overflow;
    EXPECT_NE(overflow.find(", left by "), std::string::npos) << overflow;
    EXPECT_NE(overflow.find("x/y is the centre of a box box_width wide (0.33): narrow box_width"), std::string::npos) << overflow;

    const JSONValue missing = textAfter({{"text", "Font"}}, {{"font", "Orvik Imaginary Grotesk"}});
    EXPECT_EQ(*at(missing, "warnings")->arrayValue()->front().stringValue(),
              "Font \"Orvik Imaginary Grotesk\" is not installed on this computer, so the text falls back to the system font.");
    // value(0) gives an empty string when the list is empty, so a machine without fonts stops at
    // the assertion.
    const std::string installed = QFontDatabase::families().value(0).toStdString();
    ASSERT_FALSE(installed.empty()) << "the machine has no fonts";
    EXPECT_FALSE(textAfter({{"text", "Font"}}, {{"font", installed}})["warnings"]);
    // The font is only checked in the call that names it.
    const std::string id = *at(missing, "text_id")->stringValue();
    const auto again = AIOverlayEdits::planTextEdit(AIToolArguments{JSONValue::object({{"text_id", id}, {"text", "F"}})}, state, 0);
    EXPECT_FALSE(at(AIOverlayEdits::textAnswer(again, state), "warnings"));
}

TEST_F(AIOverlayAnswers, NumbersInWarningsIgnoreTheLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the buffer that the returned pointer
    // refers to.
    const std::string saved = previous ? previous : "C";
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8")) << "the de_DE.UTF-8 locale is missing";
    const JSONValue edge = textAfter({{"text", "Corner"}}, {{"x", 0}, {"box_width", 0.333}});
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(at(edge, "warnings"));
    EXPECT_NE(at(edge, "warnings")->arrayValue()->back().stringValue()->find("(0.33)"), std::string::npos);
}

TEST_F(AIOverlayAnswers, AGoneTextIsAnsweredWithItsIdAlone) {
    const auto edit = AIOverlayEdits::planTextEdit(AIToolArguments{JSONValue::object({{"text", "Bye"}})}, state, 0);
    // Taken before the texts are cleared, while `state` still holds this one. The answer must give
    // the same short id afterwards, from the edit alone.
    const std::string id = AIShortIDs(state).shortID(edit.id);
    state.textOverlays.clear();
    EXPECT_EQ(AIOverlayEdits::textAnswer(edit, state), JSONValue::object({{"text_id", id}}));
}

}  // namespace
}  // namespace tavlen
