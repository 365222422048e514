/*
 * Computes the panel's top-left corner from its arguments alone.
 */
#include "Tavlen/media/tooltips/TooltipPlacement.h"

#include <algorithm>

namespace tavlen::TooltipPlacement {

QPointF origin(const QRectF& anchor, const QSizeF& panel, const QRectF& visibleFrame) {
    const double w = panel.width(), h = panel.height();
    double x = anchor.center().x() - w / 2;
    double y = anchor.bottom() + gap;
    // With an anchor from 1000 to 1020, a panel 30 high and a frame ending at 1040, 1056 is too
    // low, so y becomes 964.
    if (y + h > visibleFrame.bottom()) y = anchor.top() - gap - h;
    x = std::max(x, visibleFrame.left() + edgeInset);
    x = std::min(x, visibleFrame.right() - w - edgeInset);
    return {x, y};
}

}  // namespace tavlen::TooltipPlacement
