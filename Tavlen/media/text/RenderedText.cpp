/*
 * Draws a text overlay at one moment of its animation into a premultiplied bitmap and works out
 * its place in the frame. render() lays out the widest text for the bounds and the current text
 * for drawing, grows and rotates the bounds, picks a scale for the memory budget, then draws
 * plate, stroke and fill. With a shadow or an opacity below 1, stroke and fill go to a layer
 * first, which is then composited over its shadow. Layout coordinates run upwards and image rows
 * downwards, so y changes sign between them.
 */
#include "Tavlen/media/text/RenderedText.h"

#include "Tavlen/media/text/NumberWheelDrawing.h"
#include "Tavlen/media/text/TextBlur.h"
#include "Tavlen/media/text/TextCanvas.h"
#include "Tavlen/media/text/TextPainting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavlen {

namespace {

// A number is measured by its widest text, so the box keeps its size while the digits roll.
std::string staticText(const TextOverlay& o) {
    return o.number ? o.number->prefix + o.number->widestText() + o.number->suffix : o.text;
}

bool hasGlyphs(const TextLayout& l) {
    return std::any_of(l.lines.begin(), l.lines.end(), [](const TextLayout::Line& line) { return !line.glyphs.empty(); });
}

double roundHalfAway(double v) { return std::round(v); }

}  // namespace

QRectF RenderedText::rotatedBounds(const QRectF& rect, const QPointF& about, double angle) {
    if (std::fabs(angle) <= 0.0001) return rect;
    QTransform t;
    // Qt applies the last call first: to the origin, turned, and back. A 100 by 20 box turned 90
    // degrees about its middle becomes 20 by 100.
    t.translate(about.x(), about.y());
    t.rotateRadians(angle);
    t.translate(-about.x(), -about.y());
    return t.map(QPolygonF(rect)).boundingRect();
}

QRectF RenderedText::drawingBounds(const TextStyle& style, const std::vector<TextLayout::Line>& lines,
                                   const QSizeF& size, double s) {
    const QRectF box(0, 0, size.width(), size.height());
    const QRectF ink = TextLayout::lineBounds(lines);
    QRectF r = ink.isNull() ? box : box.united(ink);
    if (style.stroke) {
        // Half the pen set in render() lies outside the outline: width 4 at height 2160 gives s =
        // 2, a pen of 16 and 8 of growth.
        const double grow = std::max(s * style.stroke->width, 0.0);
        r.adjust(-grow, -grow, grow, grow);
    }
    if (style.background && style.background->color.opacity > 0) {
        const double px = std::max(s * style.background->paddingX, 0.0);
        const double py = std::max(s * style.background->paddingY, 0.0);
        r = r.united(box.adjusted(-px, -py, px, py));
    }
    if (style.shadow && style.shadow->color.opacity > 0) {
        // Comes after the stroke has grown r, so the stroke's shadow is covered too. 1.5 blurs is
        // three times the half blur passed to TextBlur::shadow.
        const double b = 1.5 * std::max(s * style.shadow->blur, 0.0);
        r = r.united(r.translated(s * style.shadow->offsetX, -(style.shadow->offsetY * s)).adjusted(-b, -b, b, b));
    }
    return r.adjusted(-2, -2, 2, 2);
}

QRectF RenderedText::frame(const TextOverlay& overlay, double w, double h) {
    const TextLayout layout = TextLayout::make(overlay, staticText(overlay), {}, w, h);
    // At least one font size high, so an empty text still has a box: size 54 at height 720 gives
    // 36.
    const double minimum = h > 0 ? overlay.style.fontSize * (h / 1080) : overlay.style.fontSize;
    const double width = layout.size.width();
    const double height = std::max(layout.size.height(), minimum);
    return QRectF(w * overlay.centerX - width / 2, h * overlay.centerY - height / 2, width, height);
}

std::optional<RenderedText> RenderedText::render(const TextOverlay& overlay, const TextAnimationState& state,
                                                 double w, double h, std::size_t memoryBudget) {
    // The negated comparisons also turn away NaN.
    if (overlay.isBlank() || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    const double s = h / 1080;
    const TextStyle& style = overlay.style;

    // The bounds come from this layout and the overlay, not from the moment's text, so the picture
    // does not jump as the text changes.
    const TextLayout box = TextLayout::make(overlay, staticText(overlay), {}, w, h);
    const TextLayout drawn = state.textOverride
                                 ? TextLayout::make(overlay, state.textOverride,
                                                    state.odometer ? state.odometer->widthFactors()
                                                                   : std::map<std::int64_t, double>{},
                                                    w, h)
                                 : box;
    if (!hasGlyphs(box)) return std::nullopt;

    const QPointF c(box.size.width() / 2, box.size.height() / 2);
    const QRectF bounds = drawingBounds(style, box.lines, box.size, s);
    QRectF grown = bounds;
    const TextBleed bleedOut = bleed(overlay, h);
    if (bleedOut.margin > 0) grown.adjust(-bleedOut.margin, -bleedOut.margin, bleedOut.margin, bleedOut.margin);
    if (bleedOut.largestScale > 1) {
        const double k = bleedOut.largestScale;
        // Scaled about c, as the drawing is: with c.x 100 and k 1.5, a left edge at 0 moves to
        // -50.
        grown = QRectF(c.x() + (grown.left() - c.x()) * k, c.y() + (grown.top() - c.y()) * k, grown.width() * k,
                       grown.height() * k);
    }
    // Negative because y runs upwards here; positive degrees turn the text clockwise on the
    // screen.
    const double angle = -overlay.rotationDegrees * std::numbers::pi / 180;
    const QRectF r = rotatedBounds(grown, c, angle);
    const double fullW = std::ceil(r.width()), fullH = std::ceil(r.height());
    if (!(fullW >= 1) || !(fullH >= 1) || fullW > kMaxSide || fullH > kMaxSide) return std::nullopt;

    // The bitmap, the text layer and the shadow each take four bytes a pixel; a text larger
    // than the budget is drawn smaller instead of taking gigabytes.
    const bool needsLayer = (style.shadow && style.shadow->color.opacity > 0) || state.opacity < 1;
    // A blur works on a copy of the bitmap.
    const double buffers = 1 + (needsLayer ? 2 : 0) + (state.blur > 0.5 ? 1 : 0);
    const double bytes = fullW * fullH * 4 * buffers;
    // Bytes grow with the square of the scale, hence the root: 8000 by 4000 with a shadow and no
    // blur takes 384,000,000 bytes, so a budget of 96,000,000 gives k = 0.5.
    const double k = bytes > double(memoryBudget) ? std::sqrt(double(memoryBudget) / bytes) : 1;
    const int pixelW = std::max(1, static_cast<int>(k < 1 ? std::floor(fullW * k) : fullW));
    const int pixelH = std::max(1, static_cast<int>(k < 1 ? std::floor(fullH * k) : fullH));

    QImage image(pixelW, pixelH, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);

    // Both painters must go through this, or the layer would not line up with the plate. A layout
    // point is scaled about c, offset, turned, moved to the bitmap's corner, flipped and reduced
    // by k, the reverse of the order of the calls.
    auto placeAndClip = [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        // Device pixels, then the upward layout coordinates of the drawing.
        p.scale(k, k);
        p.translate(0, fullH);
        p.scale(1, -1);
        p.translate(-r.left(), -r.top());
        p.translate(c);
        p.rotate(angle * 180 / std::numbers::pi);
        p.translate(-c);
        // Inside the rotation, so the text shifts along its own upright axis; positive is
        // downwards.
        if (state.offsetY != 0) p.translate(0, -state.offsetY);
        if (state.scale != 1) {
            p.translate(c);
            p.scale(state.scale, state.scale);
            p.translate(-c);
        }
        if (state.wipe) clipToWipe(*state.wipe, bounds, p);
        // A text with another line count is moved so that the first baselines meet. The clip is
        // set before, so it stays with the box; hasGlyphs(box) above guarantees a first line.
        if (drawn.lines.size() != box.lines.size()) {
            const double drawnFirst = drawn.lines.empty() ? 0 : drawn.lines.front().baselineY;
            p.translate(0, box.lines.front().baselineY - drawnFirst);
        }
    };

    QPainter painter(&image);
    placeAndClip(painter);
    const double opacity = std::clamp(state.opacity, 0.0, 1.0);
    // This fades the plate; stroke and fill go through the layer whenever opacity is below 1, so
    // they fade as one picture.
    if (state.opacity < 1) painter.setOpacity(opacity);

    if (style.background && style.background->color.opacity > 0) {
        const QRectF plate = textBackgroundRect(drawn.lines, *style.background, drawn.size.width(), drawn.size.height(), s);
        const double radius = std::min(std::min(plate.width(), plate.height()) / 2, std::max(s * style.background->cornerRadius, 0.0));
        QPainterPath path;
        path.addRoundedRect(plate, radius, radius);
        painter.fillPath(path, toQColor(style.background->color));
    }

    // The text layer and its shadow are scratch pictures kept per thread: an animated text
    // asks for the same size every frame, and fresh pages cost more than the drawing.
    // Large ones are not kept, so that one big title does not hold its memory afterwards.
    thread_local QImage keptLayer;
    thread_local TextBlur::Shadow keptCast;
    QImage ownLayer;
    TextBlur::Shadow ownCast;
    const bool keep = double(pixelW) * double(pixelH) * 4 <= double(kKeptScratchBytes);
    QImage& layer = keep ? keptLayer : ownLayer;
    TextBlur::Shadow& cast = keep ? keptCast : ownCast;
    std::optional<QPainter> layerPainter;
    if (needsLayer) {
        if (layer.size() != image.size()) layer = QImage(pixelW, pixelH, QImage::Format_ARGB32_Premultiplied);
        if (layer.isNull()) return std::nullopt;
        // A kept layer still holds the last text drawn on this thread.
        layer.fill(Qt::transparent);
        layerPainter.emplace(&layer);
        placeAndClip(*layerPainter);
    }
    QPainter& target = layerPainter ? *layerPainter : painter;
    TextCanvas canvas(target);

    if (style.stroke && style.stroke->width > 0 && style.stroke->color.opacity > 0) {
        target.save();
        // Inside save and restore, so the stroke's wipe does not cut the fill drawn later.
        if (state.strokeDraw) clipToWipe(state.strokeDraw->strokeWipe, bounds, target);
        QPen pen(toQColor(style.stroke->color));
        pen.setWidthF(std::max(2 * s * style.stroke->width, 0.1));
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        canvas.strokePen = pen;
        canvas.mode = TextCanvas::Mode::stroke;
        if (state.odometer) {
            NumberWheelDrawing::draw(drawn.lines, drawn.fonts, state.odometer->cells, {}, canvas);
        } else if (state.perGlyph) {
            const auto& per = *state.perGlyph;
            for (const TextLayout::Line& line : drawn.lines)
                for (const TextLayout::Glyph& glyph : line.glyphs) {
                    const double p = drawn.progressOf(glyph, per.progress);
                    // A hard cut shows the glyph whole from p = 0.5; otherwise it fades in and, at
                    // p 0.25 with riseY 40, is offset by -30.
                    const double alpha = per.hardCut ? (p >= 0.5 ? 1 : 0) : p;
                    if (!(alpha > 0)) continue;
                    target.save();
                    target.setOpacity(alpha);
                    const double offset = per.hardCut || per.riseY == 0 ? 0 : -(1 - p) * per.riseY;
                    drawGlyphRun({glyph}, drawn.fonts, GlyphRunPass::outline, canvas, offset);
                    target.restore();
                }
        } else {
            for (const TextLayout::Line& line : drawn.lines)
                if (!line.glyphs.empty()) drawGlyphRun(line.glyphs, drawn.fonts, GlyphRunPass::outline, canvas, 0);
        }
        canvas.mode = TextCanvas::Mode::fill;
        target.restore();
    }
    drawTextFill(style, drawn, state, canvas, state.strokeDraw ? state.strokeDraw->fillOpacity : 1);

    if (layerPainter) {
        // The layer is read below, so its painter must be finished first.
        layerPainter->end();
        painter.save();
        // The clip set above stays in device pixels; the pictures are composited as they are.
        painter.resetTransform();
        painter.setOpacity(opacity);
        if (style.shadow && style.shadow->color.opacity > 0) {
            TextBlur::shadow(layer, toQColor(style.shadow->color), k * std::max(s * style.shadow->blur, 0.0) / 2, cast);
            // With the transform reset y runs down, so offsetY keeps its sign; drawingBounds
            // negates it.
            const QPointF at(k * s * style.shadow->offsetX, k * s * style.shadow->offsetY);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(at, QSizeF(cast.picture.size() * cast.factor)), cast.picture);
        }
        painter.drawImage(QPointF(0, 0), layer);
        painter.restore();
    }
    painter.end();

    // The same limit as in buffers, so the copy is counted when the blur runs. The blur is given
    // in full-size pixels, hence the k.
    if (state.blur > 0.5) TextBlur::gaussian(image, k * state.blur);

    RenderedText out;
    out.image = std::move(image);
    out.scale = k;
    // Layout y runs up and frame y down, hence the minus. The origin is in full-size pixels even
    // when k makes the bitmap smaller. A left edge at 862.5 becomes 863.
    out.origin = QPointF(roundHalfAway(w * overlay.centerX + (r.center().x() - c.x()) - fullW / 2),
                         roundHalfAway(h * overlay.centerY - (r.center().y() - c.y()) - fullH / 2));
    return out;
}

}  // namespace tavlen
