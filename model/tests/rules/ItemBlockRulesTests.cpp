/*
 * Checks the rules that turn item times and a zoom in points per second into what a timeline block
 * shows: widths, trim handles, badges, tap times, anchors and labels. The rules are free functions
 * called with plain values, so a table row can be read as one call. SortedSpans differs: it is
 * built once from a list of spans and then queried by window. Many rows sit on a limit or just
 * beside it, so changing > to >= in a rule makes a row fail.
 */
#include "model/rules/ItemBlockRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavlen;
using namespace tavlen::ItemBlockRules;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(ItemBlockRules, BlockWidthAndHandles) {
    // The width is duration × pps with a floor of 24, and handles need more than 26 as well as
    // canTrim. The floor is below the handle limit, so a block widened to 24 gets none. NaN and an
    // infinite product fall back to 24 too.
    struct Case {
        double duration, pps;
        bool canTrim;
        double width;
        bool handles;
    } cases[] = {
        {0.03, 100, true, 24, false},   // shorter than a frame at 24 fps: the minimum, no handles
        {0.26, 100, true, 26, false},   // exactly 26 pt: no handles
        {0.265, 100, true, 26.5, true}, // 26.5 pt: both
        {2, 100, false, 200, false},    // split tool
        {2, 100, true, 200, true},
        {kNaN, 100, true, 24, false},
        {1, kInf, true, 24, false},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(blockWidth(c.duration, c.pps), c.width) << c.duration << " s at " << c.pps;
        EXPECT_EQ(showsTrimHandles(c.duration, c.pps, c.canTrim), c.handles) << c.duration << " s at " << c.pps;
    }
    EXPECT_EQ(trimHandleWidth(true), 5);
    EXPECT_EQ(trimHandleWidth(false), 8);
    // The first flag outranks the second: both together give 10, the second alone 5.
    EXPECT_EQ(stackOrder(true, true), 10);
    EXPECT_EQ(stackOrder(false, true), 5);
    EXPECT_EQ(stackOrder(false, false), 0);
}

TEST(ItemBlockRules, CueWidthBadgeAndHandles) {
    // Cues keep their true width down to 2, where blocks stop at 24: 1...1.005 at 100 pps is 0.5
    // and becomes 2. The badge needs more than 16 and the handles more than 26, so a cue between
    // the two limits has a badge without handles.
    struct Case {
        double start, end, pps;
        bool canTrim;
        double width;
        bool badge, handles;
    } cases[] = {
        {1, 1, 100, true, 2, false, false},          // zero length: 2 pt, nothing on it
        {1, 1.005, 100, true, 2, false, false},      // under 2 ÷ pps seconds
        {0, 0.16, 100, true, 16, false, false},      // a hidden cue of exactly 16 pt: no badge
        {0, 0.165, 100, true, 16.5, true, false},    // 16.5 pt: the badge
        {0, 0.26, 100, true, 26, true, false},       // exactly 26 pt: no handles
        {0, 0.2601, 100, true, 26.01, true, true},   // just over
        {0, 0.2601, 100, false, 26.01, true, false}, // split tool: never
        {0, kNaN, 100, true, 2, false, false},
    };
    for (const Case& c : cases) {
        // (end - start) × pps can be off in its last bits, which the tolerance absorbs.
        EXPECT_NEAR(cueWidth(c.start, c.end, c.pps), c.width, 1e-9) << c.start << "…" << c.end;
        EXPECT_EQ(cueShowsHiddenBadge(c.start, c.end, c.pps), c.badge) << c.start << "…" << c.end;
        EXPECT_EQ(cueShowsTrimHandles(c.start, c.end, c.pps, c.canTrim), c.handles) << c.start << "…" << c.end;
    }
    EXPECT_EQ(cueHandleWidth(true), 4);
    EXPECT_EQ(cueHandleWidth(false), 7);
}

TEST(ItemBlockRules, TapTimeStaysInsideTheItemAndTheTimeline) {
    // The result is start + x ÷ pps, held between the start and one frame before the item's end,
    // then between 0 and the timeline's length. For x = 100 that is 2 + 1 = 3, cut to 3 - 1/30.
    // For the item of 0.01 s the frame limit, 2.01 - 1/24, lies before the start, and the start
    // wins. A zoom of zero or less gives the start.
    struct Case {
        const char* what;
        double start, duration, x, pps;
        ProjectFrameRate rate;
        double timeline, expected;
    } cases[] = {
        {"10 pt into a cue at 2.0 s, 100 pps", 2.0, 1.0, 10, 100, ProjectFrameRate::fps30, 60, 2.1},
        {"right end at 30 fps", 2.0, 1.0, 100, 100, ProjectFrameRate::fps30, 60, 3.0 - 1.0 / 30},
        {"last pixels at 24 fps", 1.0, 2.0, 199.9, 100, ProjectFrameRate::fps24, 60, 3.0 - 1.0 / 24},
        {"negative x", 2.0, 1.0, -30, 100, ProjectFrameRate::fps30, 60, 2.0},
        {"shorter than a frame", 2.0, 0.01, 0.9, 100, ProjectFrameRate::fps24, 60, 2.0},
        {"beyond the timeline's end", 10.0, 5.0, 300, 100, ProjectFrameRate::fps60, 12, 12},
        {"zero zoom", 4.0, 2.0, 50, 0, ProjectFrameRate::fps30, 60, 4.0},
        {"negative zoom", 4.0, 2.0, 50, -5, ProjectFrameRate::fps30, 60, 4.0},
        {"negative timeline duration", 4.0, 2.0, 50, 100, ProjectFrameRate::fps30, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(tapTime(c.start, c.duration, c.x, c.pps, c.rate, c.timeline), c.expected, 1e-12) << c.what;
}

TEST(ItemBlockRules, MarkerEntryAndEditorAnchor) {
    // The item covers 2...5 with its start but without its end, so where two items meet at 5 the
    // later one takes the marker.
    EXPECT_TRUE(acceptsMarkerAt(2, 3, 2));    // at the start
    EXPECT_TRUE(acceptsMarkerAt(2, 3, 4.99));
    EXPECT_FALSE(acceptsMarkerAt(2, 3, 5));   // at the end
    EXPECT_FALSE(acceptsMarkerAt(2, 3, 1.99));

    // (start × pps + max(span, 2) ÷ 2) ÷ W
    EXPECT_DOUBLE_EQ(cueEditorAnchorX(2, 4, 100, 1000), (200 + 100) / 1000.0);
    // A cue without length counts as 2 pt wide, the least width it gets from cueWidth, so half of
    // it is 1.
    EXPECT_DOUBLE_EQ(cueEditorAnchorX(5, 5, 100, 1000), (500 + 1) / 1000.0);
    EXPECT_DOUBLE_EQ(cueEditorAnchorX(20, 30, 100, 1000), 1.0);  // clamped
    EXPECT_DOUBLE_EQ(cueEditorAnchorX(2, 4, 100, 1), 0.5);       // a row of 1 pt: the top centre
    // Without the special case 300 ÷ 0.4 would be clamped to 1, the right edge.
    EXPECT_DOUBLE_EQ(cueEditorAnchorX(2, 4, 100, 0.4), 0.5);
}

TEST(ItemBlockRules, NamesSymbolsAndMenuTexts) {
    // Name and symbol are set separately for a kind: Arc goes with rainbow, so neither can be
    // derived from the other.
    struct Shape {
        ShapeKind kind;
        const char* name;
        const char* symbol;
    } shapes[] = {{ShapeKind::line, "Line", "line.diagonal"},    {ShapeKind::rectangle, "Rectangle", "rectangle"},
                  {ShapeKind::square, "Square", "square"},        {ShapeKind::circle, "Circle", "circle"},
                  {ShapeKind::arc, "Arc", "rainbow"},             {ShapeKind::blur, "Blur", "drop"},
                  {ShapeKind::mosaic, "Mosaic", "square.grid.3x3"}};
    for (const Shape& s : shapes) {
        EXPECT_EQ(shapeName(s.kind), s.name);
        EXPECT_EQ(shapeSymbol(s.kind), s.symbol);
    }
    EXPECT_EQ(symbol(ItemKind::filter), "camera.filters");
    EXPECT_EQ(symbol(ItemKind::text), "textformat");
    // The text names what the entry will do, not the present state: a hidden item gets Show.
    struct Entry {
        ItemKind kind;
        bool hidden;
        const char* text;
    } entries[] = {{ItemKind::filter, false, "Hide Filter"}, {ItemKind::filter, true, "Show Filter"},
                   {ItemKind::shape, false, "Hide Shape"},   {ItemKind::shape, true, "Show Shape"},
                   {ItemKind::text, false, "Hide Text"},     {ItemKind::text, true, "Show Text"}};
    for (const Entry& e : entries) EXPECT_EQ(hideEntry(e.kind, e.hidden), e.text);
    EXPECT_EQ(cueHideEntry(true), "Show Line");
    EXPECT_EQ(cueHideEntry(false), "Hide Line");
}

TEST(ItemBlockRules, SortedSpansFindExactlyTheSpansMeetingTheWindow) {
    // A long early span that reaches into the window, overlapping spans, one out of order,
    // and spans on both sides of the window.
    const std::vector<std::pair<double, double>> spans{
        {0, 50}, {1, 2}, {3, 4}, {10, 12}, {11, 11.5}, {30, 31}, {9, 10.5}, {60, 61}, {kNaN, 5}};
    // Results are positions in this list in ascending order, not places in the sorted index.
    const SortedSpans index(spans);
    struct Case {
        // Ends count on both sides: the window 4...4 meets the span 3...4. Span 0 starts before
        // spans 1 and 2 but outlasts them, so an early end among its successors does not prove
        // that nothing earlier reaches 10. The span with NaN meets no window here, not even
        // 0...100.
        double t0, t1;
        std::vector<std::size_t> expected;
    } cases[] = {
        {10, 20, {0, 3, 4, 6}},
        {4, 4, {0, 2}},
        {51, 59, {}},
        {55, 100, {7}},
        {-10, -1, {}},
        {0, 100, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index.meeting(c.t0, c.t1), c.expected) << c.t0 << "…" << c.t1;
        // The same as testing every span.
        std::vector<std::size_t> brute;
        // meets states the rule for one span, so this also ties the index to that function and not
        // just to the expected lists.
        for (std::size_t i = 0; i < spans.size(); ++i)
            if (meets(spans[i].first, spans[i].second, c.t0, c.t1)) brute.push_back(i);
        EXPECT_EQ(index.meeting(c.t0, c.t1), brute);
    }
}
