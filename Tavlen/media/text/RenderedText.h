#pragma once
// The one place where a text overlay becomes pixels: one overlay in one animation state,
// drawn for a canvas of a given size into a bitmap as large as the text, with the place on
// the canvas where that bitmap goes.

#include "model/timeline/TextOverlay.h"
#include "Tavlen/media/text/TextAnimationState.h"
#include "Tavlen/media/text/TextLayout.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <optional>

namespace tavlen {

struct RenderedText {
    QImage image;    // premultiplied ARGB
    QPointF origin;  // canvas pixels of the image's top-left corner, y down
    // Image pixels per canvas pixel: 1, or less when the text was drawn smaller to stay in
    // the memory budget; the picture then covers image size / scale on the canvas.
    double scale = 1;

    // Whole pixels per side beyond which nothing is drawn.
    static constexpr int kMaxSide = 16384;
    // Bytes that one render's pictures (the bitmap, the text layer and its shadow) may take.
    static constexpr std::size_t kMemoryBudget = std::size_t{256} << 20;
    // Scratch pictures up to this size are kept per thread between renders.
    static constexpr std::size_t kKeptScratchBytes = std::size_t{16} << 20;

    static std::optional<RenderedText> render(const TextOverlay& overlay, const TextAnimationState& state,
                                              double canvasWidth, double canvasHeight,
                                              std::size_t memoryBudget = kMemoryBudget);
    // The unrotated text box on the canvas, y down, without stroke, shadow or animation.
    static QRectF frame(const TextOverlay& overlay, double canvasWidth, double canvasHeight);
    // Bounds of everything the static drawing touches, in layout coordinates (y up).
    static QRectF drawingBounds(const TextStyle& style, const std::vector<TextLayout::Line>& lines,
                                const QSizeF& layoutSize, double scale);
    static QRectF rotatedBounds(const QRectF& rect, const QPointF& about, double angle);
};

}  // namespace tavlen
