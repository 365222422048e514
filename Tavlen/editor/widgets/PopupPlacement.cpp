/*
 * Works out where a popup opens, as plain geometry in global coordinates. place() treats the two
 * axes apart: acrossAxis() picks the side of the control and may flip it, while alongAxis() only
 * shifts the popup to stay on screen. globalRect() and screenArea() supply its inputs.
 */
#include "Tavlen/editor/widgets/PopupPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tavlen::PopupPlacement {

namespace {
// One axis: the popup's start either after the anchor's end (`after`) or before its start
// (`before`), within [low, high), `after` asked for when `preferAfter`.
struct AxisPlaced {
    int start;
    bool flipped;
};
// With an anchor from 700 to 730, length 200, gap 4 and an area of 0 to 800, after is 734 and
// would end at 934, so the popup starts at 496, flipped.
AxisPlaced acrossAxis(int anchorStart, int anchorEnd, int length, int low, int high, bool preferAfter, int gap) {
    const int after = anchorEnd + gap;
    const int before = anchorStart - gap - length;
    const bool afterFits = after + length <= high;
    const bool beforeFits = before >= low;
    bool useAfter = preferAfter;
    if (preferAfter ? !afterFits : !beforeFits) {
        if (preferAfter ? beforeFits : afterFits) useAfter = !preferAfter;
        else useAfter = high - after >= anchorStart - gap - low;  // neither fits: the roomier side
    }
    int start = useAfter ? after : before;
    // The low edge is applied last, so a popup longer than the area starts at low and overruns the
    // high end. When neither side fits, this push may lay the popup over its control.
    start = std::min(start, high - length);
    start = std::max(start, low);
    return {start, useAfter != preferAfter};
}

int alongAxis(int wanted, int length, int low, int high) { return std::max(low, std::min(wanted, high - length)); }
}  // namespace

Placed place(const QRect& anchor, QSize size, const QRect& screenArea, Side side, Align align, int gap) {
    const bool across = side != Side::trailing;  // below or above: the popup crosses the control's bottom or top
    const int alongWanted = across ? (align == Align::centre ? anchor.center().x() - size.width() / 2 : anchor.left())
                                   : anchor.top();
    // With no area there is nothing to fit into, so the side asked for is kept and flipped stays
    // false.
    if (screenArea.isEmpty()) {
        const int right = anchor.left() + anchor.width();
        const int bottom = anchor.top() + anchor.height();
        switch (side) {
        case Side::below: return {{alongWanted, bottom + gap}, false};
        case Side::above: return {{alongWanted, anchor.top() - gap - size.height()}, false};
        case Side::trailing: return {{right + gap, alongWanted}, false};
        }
    }
    const int left = screenArea.left(), top = screenArea.top();
    // Ends are exclusive here; QRect::right() and bottom() would give one less.
    const int right = left + screenArea.width(), bottom = top + screenArea.height();
    if (across) {
        const AxisPlaced y = acrossAxis(anchor.top(), anchor.top() + anchor.height(), size.height(), top, bottom,
                                        side == Side::below, gap);
        return {{alongAxis(alongWanted, size.width(), left, right), y.start}, y.flipped};
    }
    const AxisPlaced x =
        acrossAxis(anchor.left(), anchor.left() + anchor.width(), size.width(), left, right, true, gap);
    return {{x.start, alongAxis(alongWanted, size.height(), top, bottom)}, x.flipped};
}

QRect globalRect(const QWidget* anchor) {
    return anchor ? QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()) : QRect();
}

QRect screenArea(const QRect& anchor, const QWidget* owner) {
    // A null anchor widget gives an invalid rectangle, and a centre off every screen finds none;
    // both fall through to the owner's screen.
    const QScreen* screen = anchor.isValid() ? QGuiApplication::screenAt(anchor.center()) : nullptr;
    if (!screen && owner) screen = owner->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace tavlen::PopupPlacement
