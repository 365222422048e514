#pragma once
// Blended draws in bands of rows that Qt's raster engine fills on the calling thread. The engine
// hands a blended fill of more than about 96 rows to a pool of threads of its own; for the small
// pictures of a preview, drawn 30 times a second, waking and waiting for those threads costs
// more processor time than the fill itself. The bands paint exactly the pixels one call would.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

namespace platform::media::BandedPaint {

// The engine splits a fill of more than about 96 spans. An untransformed copy is one span a
// row; a fill or a transformed picture with smoothed edges up to three (edge, inside, edge).
inline constexpr int kCopyRows = 64;
inline constexpr int kBandRows = 24;

// painter.drawImage(to, image, from) for a painter that at most translates.
void drawImage(QPainter& painter, QPoint to, const QImage& image, const QRect& from);
// painter.drawImage(target, image, from) under any transform.
void drawImage(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& from);
// painter.fillRect(rect, colour).
void fillRect(QPainter& painter, const QRectF& rect, const QColor& colour);

}  // namespace platform::media::BandedPaint
