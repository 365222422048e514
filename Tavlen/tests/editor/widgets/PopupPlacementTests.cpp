// Where popups open beside their control: the side asked for where it has room, else the other
// side, else the roomier one pushed in; always moved in from the screen's sides.
#include "Tavlen/editor/widgets/PopupPlacement.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using PopupPlacement::Align;
using PopupPlacement::Side;

// Runs the placement over a table of controls, popup sizes and screens, and compares the exact
// position and whether the side was flipped. Each row then also goes through general rules worked
// out from its inputs alone: the popup lies on the screen, and it leaves the control free where a
// side has room. A new row therefore needs just its expected result, and the rules check that
// result as well.
TEST(PopupPlacement, OpensWhollyOnItsScreenBesideItsControl) {
    const QRect screen(0, 0, 1600, 1000);
    struct Case {
        const char* what;
        QRect anchor;
        QSize size;
        QRect screen;
        Side side;
        Align align;
        // The gap lies between control and popup on whichever side is used: a control at y = 60,
        // 30 high, with a gap of 4 puts the popup below at 94.
        int gap;
        QPoint at;
        // Also set when neither side fits and the opposite one is roomier, as with 200 pixels
        // above against 76 below.
        bool flipped;
    };
    // In the first row, below would end at 600 + 24 + 422 = 1046, past 1000, so the popup goes
    // above at 600 − 422 = 178. QRect puts the control's right edge at 1299 and its centre at
    // 1199, which gives x = 1199 − 171 = 1028. In the "just room" row the popup ends at exactly
    // 554 + 24 + 422 = 1000 and still fits.
    const Case cases[] = {
        // The transition picker as it was seen: its button low on a 1600×1000 screen.
        {"below has no room, above has", QRect(1100, 600, 200, 24), QSize(342, 422), screen, Side::below,
         Align::centre, 0, QPoint(1028, 178), true},
        {"below has room", QRect(1100, 300, 200, 24), QSize(342, 422), screen, Side::below, Align::centre, 0,
         QPoint(1028, 324), false},
        {"below, just room", QRect(100, 554, 200, 24), QSize(342, 422), screen, Side::below, Align::leading, 0,
         QPoint(100, 578), false},
        {"centred, past the right edge", QRect(1500, 100, 90, 24), QSize(342, 422), screen, Side::below,
         Align::centre, 0, QPoint(1258, 124), false},
        {"centred, past the left edge", QRect(10, 100, 40, 24), QSize(342, 422), screen, Side::below, Align::centre, 0,
         QPoint(0, 124), false},
        {"above asked, room above", QRect(700, 500, 1, 30), QSize(300, 200), screen, Side::above, Align::centre, 4,
         QPoint(550, 296), false},
        {"above asked, no room above", QRect(700, 60, 1, 30), QSize(300, 200), screen, Side::above, Align::centre, 4,
         QPoint(550, 94), true},
        {"neither side, more room below", QRect(100, 40, 180, 24), QSize(262, 360), QRect(0, 0, 1600, 300),
         Side::below, Align::leading, 0, QPoint(100, 0), false},
        {"neither side, more room above", QRect(100, 200, 180, 24), QSize(262, 360), QRect(0, 0, 1600, 300),
         Side::below, Align::leading, 0, QPoint(100, 0), true},
        {"a screen that does not start at 0", QRect(1700, 1900, 100, 30), QSize(300, 200),
         QRect(1600, 1000, 800, 1000), Side::below, Align::leading, 1, QPoint(1700, 1699), true},
        {"trailing side has room", QRect(100, 100, 120, 24), QSize(300, 400), screen, Side::trailing, Align::leading, 0,
         QPoint(220, 100), false},
        {"trailing side past the right edge", QRect(1400, 100, 120, 24), QSize(300, 400), screen, Side::trailing,
         Align::leading, 0, QPoint(1100, 100), true},
        {"trailing side, low on the screen", QRect(100, 900, 120, 24), QSize(300, 400), screen, Side::trailing,
         Align::leading, 0, QPoint(220, 600), false},
        {"no screen: as asked", QRect(100, 990, 120, 24), QSize(300, 400), QRect(), Side::below, Align::leading, 0,
         QPoint(100, 1014), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PopupPlacement::Placed p = PopupPlacement::place(c.anchor, c.size, c.screen, c.side, c.align, c.gap);
        EXPECT_EQ(p.at, c.at);
        EXPECT_EQ(p.flipped, c.flipped);
        // Without a screen there are no edges to measure against, so the rules below don't apply.
        if (c.screen.isEmpty()) continue;
        const QRect placed(p.at, c.size);
        // A popup taller than the screen keeps its top on it.
        if (c.size.height() <= c.screen.height()) EXPECT_TRUE(c.screen.contains(placed));
        else EXPECT_EQ(placed.top(), c.screen.top());
        // Where either side has room the popup leaves its control free.
        const bool room = c.side == Side::trailing
                              ? c.screen.right() - c.anchor.right() - c.gap >= c.size.width() ||
                                    c.anchor.left() - c.gap - c.screen.left() >= c.size.width()
                              : c.screen.bottom() - c.anchor.bottom() - c.gap >= c.size.height() ||
                                    c.anchor.top() - c.gap - c.screen.top() >= c.size.height();
        // QRect's right and bottom are the last pixels inside. In the "just room" row the space is
        // 999 − 577 = 422, just enough, and a popup starting at 578 touches the control without
        // intersecting it.
        if (room) {
            EXPECT_FALSE(placed.intersects(c.anchor));
        }
    }
}

}  // namespace
}  // namespace tavlen
