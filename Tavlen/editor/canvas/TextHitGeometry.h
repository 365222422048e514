#pragma once
// Where a text overlay lies on a canvas: its box before rotation and, inside it, the part
// that really holds its lines and background, which a click must hit to take an unselected
// text. A rolling number is laid out with its widest value, so its frame keeps its size.

#include "model/timeline/TextOverlay.h"

#include <QRectF>
#include <QSizeF>

namespace tavlen {

struct TextHitGeometry {
    QRectF frame;           // canvas points, y down
    QRectF contentInFrame;  // in the frame's coordinates; the lines grown by 6 points

    static constexpr double kContentMargin = 6;

    TextHitGeometry() = default;
    TextHitGeometry(const TextOverlay& overlay, QSizeF canvasSize);

    friend bool operator==(const TextHitGeometry&, const TextHitGeometry&) = default;
};

}  // namespace tavlen
