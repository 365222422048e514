// Planning one text, shape or look edit on a working copy: adding and changing, rows of new
// texts, the refusals that leave the copy to be dropped, and the look layers kept without gaps.
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/overlays/AIOverlayEdits.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/TextOverlay.h"
#include "Tavlen/tests/ai/AIToolRefusal.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using testing::refusal;

// Turns a braced list of names and values into the argument object a tool call would carry, so
// each test line reads like the call it stands for.
AIToolArguments args(std::initializer_list<std::pair<std::string, JSONValue>> members) {
    return AIToolArguments{JSONValue::object(members)};
}

// Returns a reference into the state's own list, so it must not be kept across another add, which
// may move the elements. An unknown id throws instead of returning null, which ends the test at
// the point of the mistake.
const TextOverlay& textOf(const TimelineState& state, const platform::Uuid& id) {
    for (const TextOverlay& t : state.textOverlays)
        if (t.id == id) return t;
    throw std::runtime_error("no such text");
}

// Three texts go into one working copy with the playhead at 2, and each lands on the next row. The
// refused edits come first, so the rows are counted from an empty list.
TEST(AIOverlayPlans, NewTextsNeedWordsOrANumberAndGetRowsOfTheirOwn) {
    TimelineState state;
    EXPECT_EQ(refusal([&] { AIOverlayEdits::planTextEdit(args({{"font_size", 40}}), state, 2); }),
              "text (or number) is required when adding a text.");
    // Blank words count as no words, and a number that is only being removed leaves nothing to
    // show, so this is refused exactly like a call with neither.
    EXPECT_EQ(refusal([&] {
                  AIOverlayEdits::planTextEdit(args({{"text", "  "}, {"number", JSONValue::object({{"remove", true}})}}),
                                               state, 2);
              }),
              "text (or number) is required when adding a text.");
    EXPECT_TRUE(state.textOverlays.empty());

    const auto first = AIOverlayEdits::planTextEdit(args({{"text", "One"}}), state, 2);
    // Two rules are checked at once: a start of -3 is raised to 0, and a font name that may not
    // exist is handed back in the plan's result rather than refused.
    const auto second = AIOverlayEdits::planTextEdit(args({{"text", "Two"}, {"start", -3}, {"font", "Nope"}}), state, 2);
    const auto number = AIOverlayEdits::planTextEdit(args({{"number", JSONValue::object({{"to", 100}})}}), state, 2);
    EXPECT_EQ(textOf(state, first.id).row, 0);
    EXPECT_EQ(textOf(state, second.id).row, 1);
    EXPECT_EQ(textOf(state, number.id).row, 2);
    EXPECT_DOUBLE_EQ(textOf(state, first.id).timelineStart, 2);   // the playhead
    EXPECT_DOUBLE_EQ(textOf(state, second.id).timelineStart, 0);  // normalised
    EXPECT_DOUBLE_EQ(textOf(state, first.id).duration, 3);
    EXPECT_EQ(first.font, std::nullopt);
    EXPECT_EQ(second.font, std::optional<std::string>("Nope"));
    // Asserted rather than expected, because the last check of this test dereferences the number.
    ASSERT_TRUE(textOf(state, number.id).number);
    EXPECT_TRUE(textOf(state, number.id).text.empty());
    EXPECT_DOUBLE_EQ(textOf(state, number.id).number->to, 100);
}

// The second edit names only the size and the place, so the words must survive it. Both values are
// out of range and are clamped, not refused: size 5 becomes 12 and x 1.4 becomes 1.
TEST(AIOverlayPlans, ChangingATextKeepsWhatTheCallLeavesOut) {
    TimelineState state;
    const auto added = AIOverlayEdits::planTextEdit(args({{"text", "Hello"}, {"font_size", 80}}), state, 0);
    // The short id is made from the state after the add, since the text has to be in the list to
    // have one.
    const std::string id = AIShortIDs(state).shortID(added.id);
    AIOverlayEdits::planTextEdit(args({{"text_id", id}, {"font_size", 5}, {"x", 1.4}}), state, 0);
    const TextOverlay& t = textOf(state, added.id);
    EXPECT_EQ(t.text, "Hello");
    EXPECT_DOUBLE_EQ(t.style.fontSize, 12);
    EXPECT_DOUBLE_EQ(t.centerX, 1);

    // An id that exists but belongs to another kind gets its own message. Without this case a
    // lookup across kinds could pass unnoticed.
    state.shapes.push_back(ShapeAnnotation{});
    const std::string shape = AIShortIDs(state).shortID(state.shapes.back().id);
    EXPECT_EQ(refusal([&] { AIOverlayEdits::planTextEdit(args({{"text_id", shape}, {"text", "x"}}), state, 0); }),
              shape + " is not a text. Call get_timeline for text ids.");
}

TEST(AIOverlayPlans, ShapesNeedAKindAndIdsOfShapes) {
    TimelineState state;
    EXPECT_EQ(refusal([&] { AIOverlayEdits::planShapeEdit(args({{"width", 0.3}}), state, 0); }),
              "kind is required when adding a shape: line, rectangle, square, circle, arc, blur or mosaic.");
    EXPECT_TRUE(state.shapes.empty());
    // Only the width is given, and the height follows it: 0.3 gives 0.3. The start is taken from
    // the playhead, 1.5.
    const platform::Uuid circle = AIOverlayEdits::planShapeEdit(args({{"kind", "circle"}, {"width", 0.3}}), state, 1.5);
    ASSERT_EQ(state.shapes.size(), 1u);
    EXPECT_DOUBLE_EQ(state.shapes[0].height, 0.3);
    EXPECT_DOUBLE_EQ(state.shapes[0].timelineStart, 1.5);
    const std::string id = AIShortIDs(state).shortID(circle);
    // When both sides are given for a circle the width wins, so 0.5 by 0.1 becomes 0.5 by 0.5.
    AIOverlayEdits::planShapeEdit(args({{"shape_id", id}, {"width", 0.5}, {"height", 0.1}}), state, 0);
    EXPECT_DOUBLE_EQ(state.shapes[0].height, 0.5);  // a circle stays round

    AIOverlayEdits::planTextEdit(args({{"text", "T"}}), state, 0);
    const std::string text = AIShortIDs(state).shortID(state.textOverlays[0].id);
    EXPECT_EQ(refusal([&] { AIOverlayEdits::planShapeEdit(args({{"shape_id", text}}), state, 0); }),
              text + " is not a shape.");
}

FilterClip lookOn(int layer, double start, double duration) {
    FilterClip f;
    f.layer = layer;
    f.timelineStart = start;
    f.duration = duration;
    return f;
}

// After a change the look may need another layer, and the layers in use must still count up from 0
// without a gap. Each case lists the layers expected afterwards, in the order of the looks.
TEST(AIOverlayPlans, LooksMoveOffTakenLayersAndLayersCloseUp) {
    struct Case {
        const char* name;
        std::vector<FilterClip> looks;  // the first is the one changed
        AIOverlayEdits::FilterChange change;
        std::vector<int> layers;
    };
    // Stretched to 6, a look from 0 to 3 covers 0 to 6. It then runs into one starting at 4 and
    // moves up to layer 1, but not into one starting at 6.0005, so it stays on layer 0.
    AIOverlayEdits::FilterChange longer;
    longer.duration = 6;
    AIOverlayEdits::FilterChange moved;
    moved.start = 20;
    // A strength change moves nothing in time, yet the layers are still closed up: layers 0 and 2
    // become 0 and 1.
    AIOverlayEdits::FilterChange strong;
    strong.strength = 1.7;
    const Case cases[] = {
        {"running into a look on its layer", {lookOn(0, 0, 3), lookOn(0, 4, 3)}, longer, {1, 0}},
        {"touching end to end stays", {lookOn(0, 0, 3), lookOn(0, 6.0005, 3)}, longer, {0, 0}},
        {"moved away from everything keeps its layer", {lookOn(1, 0, 3), lookOn(0, 0, 3)}, moved, {1, 0}},
        {"a layer left empty closes up", {lookOn(0, 0, 3), lookOn(2, 0, 3)}, strong, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState state;
        state.filters = c.looks;
        AIOverlayEdits::applyFilterChange(state.filters[0].id, c.change, state);
        std::vector<int> layers;
        for (const FilterClip& f : state.filters) layers.push_back(f.layer);
        EXPECT_EQ(layers, c.layers);
        // Matters for the case that asks for 1.7. The other cases show that the remaining changes
        // do not push the strength past its limit.
        EXPECT_LE(state.filters[0].strength, 1);
    }
}

}  // namespace
}  // namespace tavlen
