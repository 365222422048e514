/*
 * Paints in three layers whose order matters: dim everything, clear the hole, then stroke the
 * outline. Mouse events pass through the widget.
 */
#include "Tavlen/editor/recording/RegionMaskView.h"

#include "Tavlen/editor/recording/RegionIndicatorGeometry.h"

#include <QPainter>

namespace tavlen {

namespace {
QRectF qtRect(const ScreenRect& r) { return {r.x, r.y, r.width, r.height}; }
}  // namespace

RegionMaskView::RegionMaskView(const ScreenRect& hole, QWidget* parent) : QWidget(parent), hole_(hole) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RegionMaskView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Source mode replaces pixels instead of blending. Blended over the dimming, the transparent
    // fill would change nothing and the hole would stay dark.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    QColor dim(Qt::black);
    dim.setAlphaF(float(dimOpacity));
    p.fillRect(rect(), dim);
    p.fillRect(qtRect(hole_), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor red(255, 59, 48);
    red.setAlphaF(float(outlineOpacity));
    QPen pen(red, kRegionOutlineWidth);
    // Mitred joins keep the outline's outer corners square.
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing);  // whole-point edges: the stroke covers whole pixels
    p.drawRect(qtRect(regionOutlineRect(hole_)));
}

}  // namespace tavlen
