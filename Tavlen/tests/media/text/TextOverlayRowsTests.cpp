/*
 * Checks how text overlays get their rows on a timeline: placing one text by id, placing the text
 * of a clip drag, and renumbering the rows in use. Each test builds a small TimelineState, runs
 * the row code on it in place and compares the resulting row numbers. Rows depend on time spans,
 * so the spans are chosen to collide or stay clear on purpose.
 */
#include "Tavlen/media/text/TextOverlayRows.h"

#include "model/rules/TimelineRowsAndLayers.h"

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

TextOverlay span(double start, double end, int row) {
    TextOverlay o;
    o.timelineStart = start;
    o.duration = end - start;
    o.row = row;
    return o;
}

// Rows come in stored order, unsorted, so a comparison also pins which text has which row.
std::vector<int> rows(const TimelineState& s) {
    std::vector<int> out;
    for (const auto& t : s.textOverlays) out.push_back(t.row);
    return out;
}

}  // namespace

TEST(TextOverlayRows, PlacingFindsTheFirstFreeRowFromThePreferredOne) {
    struct Case {
        double start, end;
        int preferred;
        int expected;
    } cases[] = {
        {2, 4, 0, 0},       // touching spans share a row
        {1.9995, 4, 0, 0},  // an overlap of 0.5 ms still does
        {1.998, 4, 0, 1},   // 2 ms does not
        {1.998, 4, -3, 1},
        {5, 6, 7, 2},       // beyond the rows in use: a new row
    };
    for (const auto& c : cases) {
        TimelineState s;
        s.textOverlays = {span(0, 2, 0), span(0, 2, 1), span(c.start, c.end, 1)};
        s.textOverlays[1].timelineStart = 10;  // row 1 is free before 10 s
        s.textOverlays[1].duration = 1;
        // The moved text already sits in row 1, and its own span must not block it: from 1.998 s
        // it collides in row 0 and still gets row 1.
        TextOverlayRows::placeTextOverlay(s, s.textOverlays[2].id, c.preferred);
        EXPECT_EQ(s.textOverlays[2].row, c.expected) << c.start << " " << c.preferred;
    }
    TimelineState unchanged;
    unchanged.textOverlays = {span(0, 2, 4)};
    // An id that matches no text changes nothing; even the lone row 4 stays.
    TextOverlayRows::placeTextOverlay(unchanged, platform::Uuid::random(), 0);
    EXPECT_EQ(rows(unchanged), std::vector<int>{4});
    EXPECT_EQ(TimelineRowsAndLayers::freeTextRow(TimelineState{}, 2, std::nullopt, 0, 1), 0) << "no rows yet";
}

TEST(TextOverlayRows, DraggedText) {
    TimelineState s;
    s.textOverlays = {span(0, 2, 0), span(0, 2, 1), span(3, 4, 1)};
    ClipDragPlan plan;
    plan.draggedID = s.textOverlays[2].id;
    plan.members.push_back({s.textOverlays[2].id, {}, {}, ClipDragPlan::Member::Kind::text, std::nullopt});
    TextOverlayRows::placeDraggedText(s, plan, 0, false);
    EXPECT_EQ(rows(s), (std::vector<int>{0, 1, 0}));
    TextOverlayRows::placeDraggedText(s, plan, 0, true);  // keeps its own row 0
    EXPECT_EQ(rows(s), (std::vector<int>{0, 1, 0}));
    // Row 1 is free from 3 to 4 s, so the row staying 0 shows that a shape member is not placed.
    plan.members[0].kind = ClipDragPlan::Member::Kind::shape;
    TextOverlayRows::placeDraggedText(s, plan, 1, false);
    EXPECT_EQ(rows(s), (std::vector<int>{0, 1, 0}));
}

TEST(TextOverlayRows, NormalizingMakesTheRowsInUseDenseFromZero) {
    struct Case {
        std::vector<int> before, after;
    };
    const Case cases[] = {
        {{0, 2}, {0, 1}},
        {{2, 5, 9}, {0, 1, 2}},
        {{-1, 1}, {0, 1}},  // as many rows as the largest plus one, yet not 0, 1
        {{1, 0, 1}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        TimelineState s;
        std::vector<TextOverlay> texts;
        // Spans 0–1, 2–3 and 4–5 s never overlap, so only the row numbers can decide the result.
        for (std::size_t i = 0; i < c.before.size(); ++i) texts.push_back(span(2.0 * i, 2.0 * i + 1, c.before[i]));
        s.textOverlays = texts;
        TimelineRowsAndLayers::normalizeTextRows(s);
        EXPECT_EQ(rows(s), c.after) << ::testing::PrintToString(c.before);
    }
}
