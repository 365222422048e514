#pragma once
// Draws a clip's thumbnail strip: tiles as wide as the row height and the source's aspect
// give, each showing the frame at a source time quantised to a step that grows with the zoom,
// the nearest loaded frame while the exact one is missing; missing frames are requested.
#include "model/timeline/EditClip.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace tavlen {

class ThumbnailTileCache;

struct ThumbnailPainter {
    EditClip clip;
    double pps = 100;
    QImage still;                        // drawn in every tile when present
    ThumbnailTileCache* cache = nullptr;  // the shared cache when null

    double tileWidth(double rowHeight) const;
    // The step source times are quantised to, for tiles of width `tile` points.
    double quantisationStep(double tile) const;
    // The quantised source time of tile `index` in a strip `width` wide.
    double tileTime(int index, double tile, double width, double step) const;
    void draw(QPainter& painter, QSizeF size, QRectF exposed) const;
};

}  // namespace tavlen
