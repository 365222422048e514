/*
 * Limits what has to be painted to the visible part and draws content faded or grey through an
 * offscreen image. DimmedItem sends its inner item's painting through paintFaded, which composites
 * the finished layer once, so overlapping shapes inside it do not show through each other.
 */
#include "Tavlen/editor/blocks/PaintLayer.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {
constexpr double margin = 12;  // wider than any corner radius or ring glow
}

// Only the sides are cut; top and height stay. A rectangle from 0 to 10000 seen through 4000 to
// 5000 becomes 3988 to 5012. A null visible rectangle means no cut, and one wholly out of reach
// gives an empty result.
QRectF shownPart(QRectF rect, QRectF visible) {
    if (visible.isNull()) return rect;
    const double left = std::max(rect.left(), visible.left() - margin);
    const double right = std::min(rect.right(), visible.right() + margin);
    if (right <= left) return {};
    return QRectF(left, rect.top(), right - left, rect.height());
}

void paintFaded(QPainter& painter, QRectF area, double opacity, bool grey, double devicePixelRatio,
                const std::function<void(QPainter&)>& paint) {
    if (opacity >= 1 && !grey) {
        paint(painter);
        return;
    }
    // An existing clip bounds the layer, which keeps the image small when the area is far larger
    // than what is repainted.
    const QRectF bounds = painter.hasClipping() ? area.intersected(painter.clipBoundingRect()) : area;
    const QRect pixels = bounds.toAlignedRect();
    if (pixels.isEmpty()) return;
    const double ratio = std::max(devicePixelRatio, 1.0);
    QImage layer(QSize(static_cast<int>(std::ceil(pixels.width() * ratio)), static_cast<int>(std::ceil(pixels.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHints(painter.renderHints());
        // The callback keeps drawing in content coordinates; the shift puts the area's corner at
        // the layer's origin.
        p.translate(-pixels.topLeft());
        paint(p);
    }
    if (grey) {
        // Premultiplied channels stay premultiplied under a weighted sum of themselves.
        for (int y = 0; y < layer.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
            for (int x = 0; x < layer.width(); ++x) {
                const QRgb c = line[x];
                // The weights add up to 256, so the shift by 8 keeps white at 255, while pure red
                // becomes 76.
                const int g = (qRed(c) * 77 + qGreen(c) * 150 + qBlue(c) * 29) >> 8;
                line[x] = qRgba(g, g, g, qAlpha(c));
            }
        }
    }
    painter.save();
    // Multiplying keeps any fade already set on the painter.
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(QPointF(pixels.topLeft()), layer);
    painter.restore();
}

void DimmedItem::paint(QPainter& painter, const TimelinePaintContext& context) const {
    const QRectF drawn = drawnFrame();
    const QRectF area = drawn.intersected(context.exposed.isNull() ? drawn : context.exposed);
    paintFaded(painter, area.adjusted(-4, -4, 4, 4), 0.35, true, context.devicePixelRatio,
               [&](QPainter& p) { inner_->paint(p, context); });
}

}  // namespace tavlen
