#include "platform/media/BandedPaint.h"

#include <algorithm>
#include <cmath>

namespace platform::media::BandedPaint {

namespace {

// Runs `draw` once per band of device rows that `area` (in the painter's coordinates) covers,
// clipped to that band. The band edges lie on whole device rows, so every pixel is drawn by
// exactly one band, with the coverage and colour the single draw gives it. Under a rotation or
// shear a band would be a slanted clip: such draws are made in one piece.
template <typename Draw>
void inBands(QPainter& painter, const QRectF& area, Draw draw) {
    const QTransform& m = painter.transform();
    const QRectF device = m.mapRect(area);
    if (m.type() > QTransform::TxScale || !(device.height() > kBandRows) || !std::isfinite(device.top()) ||
        !std::isfinite(device.bottom()) || !(std::fabs(m.m22()) > 0)) {
        draw();
        return;
    }
    const int top = static_cast<int>(std::floor(device.top()));
    const int bottom = static_cast<int>(std::ceil(device.bottom()));
    // Wider than the area, so that only rows are cut.
    const double margin = 2 + 2 / std::max(std::fabs(m.m11()), 1e-3);
    const double left = area.left() - margin, right = area.right() + margin;
    const Qt::ClipOperation op = painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip;
    for (int y = top; y < bottom; y += kBandRows) {
        const double y0 = (y - m.dy()) / m.m22(), y1 = (std::min(y + kBandRows, bottom) - m.dy()) / m.m22();
        painter.save();
        painter.setClipRect(QRectF(QPointF(left, std::min(y0, y1)), QPointF(right, std::max(y0, y1))), op);
        draw();
        painter.restore();
    }
}

}  // namespace

void drawImage(QPainter& painter, QPoint to, const QImage& image, const QRect& from) {
    const QRect source = from & image.rect();
    if (source.height() <= kCopyRows || painter.transform().type() > QTransform::TxTranslate) {
        painter.drawImage(to, image, from);
        return;
    }
    // Untransformed, each band is a strip of the source copied to the same rows it would reach.
    const QPoint shift = to - from.topLeft();
    for (int y = source.top(); y <= source.bottom(); y += kCopyRows) {
        const QRect strip(source.left(), y, source.width(), std::min(kCopyRows, source.bottom() + 1 - y));
        painter.drawImage(strip.topLeft() + shift, image, strip);
    }
}

void drawImage(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& from) {
    inBands(painter, target, [&] { painter.drawImage(target, image, from); });
}

void fillRect(QPainter& painter, const QRectF& rect, const QColor& colour) {
    // A plain fill of a painter that neither smooths nor rotates lands on whole device rows, one
    // span a row: it is cut into bands of rows that the raster engine fills on this thread, with
    // no clip to set and undo for each band.
    const QTransform& m = painter.deviceTransform();
    if (painter.testRenderHint(QPainter::Antialiasing) || m.type() > QTransform::TxScale || !(m.m22() > 0) ||
        !std::isfinite(rect.top()) || !std::isfinite(rect.bottom())) {
        inBands(painter, rect, [&] { painter.fillRect(rect, colour); });
        return;
    }
    // The rows a plain fill covers: its mapped edges rounded as the engine rounds them.
    const double mappedTop = m.m22() * rect.top() + m.dy();
    const double mappedBottom = mappedTop + m.m22() * rect.height();
    if (!(std::abs(mappedTop) < 1e9 && std::abs(mappedBottom) < 1e9)) {
        inBands(painter, rect, [&] { painter.fillRect(rect, colour); });
        return;
    }
    const int top = qRound(mappedTop), bottom = qRound(mappedBottom);
    for (int y = top; y < bottom; y += kCopyRows) {
        const int end = std::min(y + kCopyRows, bottom);
        const double y0 = (static_cast<double>(y) - m.dy()) / m.m22();
        const double y1 = (static_cast<double>(end) - m.dy()) / m.m22();
        painter.fillRect(QRectF(rect.left(), y0, rect.width(), y1 - y0), colour);
    }
}

}  // namespace platform::media::BandedPaint
