/*
 * Checks what is drawn while a text item is aimed at a row: an outline over an existing text row,
 * a line where a new one would open, or nothing. The layouts are built by hand with fixed tops, so
 * the expected rectangles follow from simple sums.
 */
#include "Tavlen/editor/timelineview/TextRowDropIndicator.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

// Without a text row number the layout stands for another kind of row, which the indicator must
// pass over.
TimelineRowLayout layoutAt(double minY, double height, std::optional<int> textRow) {
    TimelineRowLayout l;
    l.spec.id = textRow ? "text-" + std::to_string(*textRow) : "main";
    l.spec.height = height;
    l.spec.textRow = textRow;
    l.minY = minY;
    l.midY = minY + height / 2;
    l.maxY = minY + height;
    return l;
}

TEST(TextRowDropIndicator, OutlinesTheAimedRowOrMarksWhereANewRowWouldGo) {
    const std::vector<TimelineRowLayout> withText{layoutAt(2, 26, std::nullopt), layoutAt(33, 26, 0),
                                                  layoutAt(64, 26, 1), layoutAt(95, 26, 2), layoutAt(126, 60, std::nullopt)};
    const std::vector<TimelineRowLayout> withoutText{layoutAt(2, 26, std::nullopt), layoutAt(33, 60, std::nullopt)};
    struct Case {
        const char* name;
        const std::vector<TimelineRowLayout>* layouts;
        std::optional<int> row;
        TextRowDropIndicator::Mark mark;
        QRectF rect;
    };
    using M = TextRowDropIndicator::Mark;
    // Row 3 is one past the last text row, 2, and so means a new row. Its line starts at 33 - 2 =
    // 31, above text row 0, and is 3 points high.
    const Case cases[] = {
        {"aimed row 2 is outlined at its top and height", &withText, 2, M::outline, QRectF(0, 95, 800, 26)},
        {"a new row draws the line 2 points above the first text row", &withText, 3, M::line, QRectF(0, 31, 800, 3)},
        {"no text rows draw nothing", &withoutText, 3, M::none, QRectF()},
        {"no aim draws nothing", &withText, std::nullopt, M::none, QRectF()},
    };
    for (const Case& c : cases) {
        const auto [mark, rect] = TextRowDropIndicator::mark(c.row, *c.layouts, 800);
        EXPECT_EQ(mark, c.mark) << c.name;
        EXPECT_EQ(rect, c.rect) << c.name;
    }
}

}  // namespace
}  // namespace tavlen
