/*
 * Derives what a handle does from one table of points in a unit square: the edge tests compare a
 * handle's fraction with 0 or 1, so a handle at 0.5 leaves both edges of that axis alone. The
 * shared sets are built on first use and live until the program ends, so their references can be
 * kept. The hover helper relies on a flag its caller owns to know whose cursor is showing.
 */
#include "Tavlen/editor/canvas/FrameHandle.h"

#include <QWidget>

namespace tavlen::FrameHandles {

QPointF position(FrameHandle h) {
    switch (h) {
        case FrameHandle::topLeading: return {0, 0};
        case FrameHandle::top: return {0.5, 0};
        case FrameHandle::topTrailing: return {1, 0};
        case FrameHandle::leading: return {0, 0.5};
        case FrameHandle::trailing: return {1, 0.5};
        case FrameHandle::bottomLeading: return {0, 1};
        case FrameHandle::bottom: return {0.5, 1};
        case FrameHandle::bottomTrailing: return {1, 1};
    }
    return {0, 0};
}

bool isCorner(FrameHandle h) {
    return h == FrameHandle::topLeading || h == FrameHandle::topTrailing || h == FrameHandle::bottomLeading ||
           h == FrameHandle::bottomTrailing;
}

// Exact comparison works because the table holds literals: bottomLeading at {0, 1} moves left and
// bottom, top at {0.5, 0} moves the top alone.
bool movesLeft(FrameHandle h) { return position(h).x() == 0; }
bool movesRight(FrameHandle h) { return position(h).x() == 1; }
bool movesTop(FrameHandle h) { return position(h).y() == 0; }
bool movesBottom(FrameHandle h) { return position(h).y() == 1; }

Qt::CursorShape cursor(FrameHandle h) {
    if (isCorner(h)) return Qt::CrossCursor;
    if (h == FrameHandle::top || h == FrameHandle::bottom) return Qt::SizeVerCursor;
    return Qt::SizeHorCursor;
}

const std::set<FrameHandle>& allHandles() {
    static const std::set<FrameHandle> all(kAllCases.begin(), kAllCases.end());
    return all;
}

const std::set<FrameHandle>& endHandles() {
    static const std::set<FrameHandle> ends{FrameHandle::leading, FrameHandle::trailing};
    return ends;
}

const std::set<FrameHandle>& cornerHandles() {
    static const std::set<FrameHandle> corners{FrameHandle::topLeading, FrameHandle::topTrailing,
                                               FrameHandle::bottomLeading, FrameHandle::bottomTrailing};
    return corners;
}

void showHoverCursor(QWidget* host, std::optional<Qt::CursorShape> shape, bool& shown) {
    if (shape) {
        host->setCursor(*shape);
        shown = true;
    } else if (shown) {
        // Tied to `shown`, since unsetting at every miss would also remove a cursor that other
        // code set on the host.
        host->unsetCursor();
        shown = false;
    }
}

}  // namespace tavlen::FrameHandles
