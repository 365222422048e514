/*
 * Lays a text out for one canvas size and derives the two rectangles that clicks are tested
 * against: the whole frame and, inside it, the area of the lines joined with a visible background.
 */
#include "Tavlen/editor/canvas/TextHitGeometry.h"

#include "Tavlen/media/text/RenderedText.h"
#include "Tavlen/media/text/TextLayout.h"
#include "Tavlen/media/text/TextPainting.h"

#include <algorithm>

namespace tavlen {

TextHitGeometry::TextHitGeometry(const TextOverlay& overlay, QSizeF canvas) {
    const double W = canvas.width(), H = canvas.height();
    // The frame is the renderer's own text box, so the canvas and the picture agree.
    frame = RenderedText::frame(overlay, W, H);
    const std::optional<std::string> laidOut =
        overlay.number ? std::optional(overlay.number->prefix + overlay.number->widestText() + overlay.number->suffix)
                       : std::nullopt;
    const TextLayout layout = TextLayout::make(overlay, laidOut, {}, W, H);
    const QRectF lines = TextLayout::lineBounds(layout.lines);
    // Without lines of any extent the whole frame counts as content, so such a text can still be
    // hit.
    if (lines.isNull() || !(lines.width() > 0) || !(lines.height() > 0)) {
        contentInFrame = QRectF(0, 0, frame.width(), frame.height());
        return;
    }
    const double layoutHeight = layout.size.height();
    // Half the height left over: a frame 100 high around a layout of 60 gives 20.
    const double v = (frame.height() - layoutHeight) / 2;
    // Layout rectangles run y upwards from the layout's bottom edge.
    auto toFrame = [&](const QRectF& r) {
        // In that example a line at 0, 20 high, lands at 20 + 60 - 20 = 60 and ends at 80.
        return QRectF(r.left(), v + layoutHeight - (r.top() + r.height()), r.width(), r.height());
    };
    QRectF content = toFrame(lines).adjusted(-kContentMargin, -kContentMargin, kContentMargin, kContentMargin);
    const auto& background = overlay.style.background;
    if (background && background->color.opacity > 0) {
        // A canvas 540 high gives 0.5; one without height falls back to 1.
        const double s = H > 0 ? H / 1080 : 1;
        const QRectF plate =
            textBackgroundRect(layout.lines, *background, layout.size.width(), layoutHeight, s);
        content = content.united(toFrame(plate));
    }
    contentInFrame = content;
}

}  // namespace tavlen
