#pragma once
// Where a popup, popover or picker opens beside the control it belongs to. Every popup of the
// application goes through here, so that all of them open wholly on their screen: on the side
// asked for where it has room, else on the opposite side where that has room, else on the
// roomier side pushed in as far as the screen allows (its top, or its leading edge, kept on it).
// Along the control the popup is moved in from the screen's sides.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tavlen::PopupPlacement {

enum class Side { below, above, trailing };
// Along the control's edge: the popup's leading edge on the control's, or centred on it. A
// popup on the trailing side lines its top up with the control's either way.
enum class Align { leading, centre };

struct Placed {
    QPoint at;
    // The popup opens on the side opposite the one asked for (an arrow moves to its other edge).
    bool flipped = false;
};

// `anchor` and `screenArea` in global coordinates; `gap` lies between the control and the popup.
// An empty area places the popup as asked.
Placed place(const QRect& anchor, QSize size, const QRect& screenArea, Side side, Align align = Align::leading,
             int gap = 0);

// The control's rectangle in global coordinates.
QRect globalRect(const QWidget* anchor);
// The area a popup of a control at `anchor` (global) may use: the available geometry of the
// screen under the control's centre, else of `owner`'s screen, else of the primary one; empty
// without a screen.
QRect screenArea(const QRect& anchor, const QWidget* owner);
inline QRect screenArea(const QWidget* anchor) { return screenArea(globalRect(anchor), anchor); }

}  // namespace tavlen::PopupPlacement
