#include "Tavlen/media/text/TextCanvas.h"

#include "Tavlen/media/text/GlyphOutlines.h"

#include <QGlyphRun>

#include <vector>

namespace tavlen {

void TextCanvas::drawGlyphs(const QRawFont& font, const quint32* glyphs, const QPointF* positions, int count,
                            bool colorFont) {
    if (count <= 0) return;
    if (colorFont && mode != Mode::stroke) {
        drawColorGlyphs(font, glyphs, positions, count);
        return;
    }
    const double strokeWidth = mode == Mode::stroke ? strokePen.widthF() : 0;
    if (mode == Mode::clip) {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (int i = 0; i < count; ++i) path.addPath(placedOutline(font, glyphs[i], positions[i], strokeWidth));
        collected_.addPath(path);
        return;
    }
    // The outlines are filled in groups whose device pixels no two groups share. The
    // rasteriser's cost grows with the edges it holds on a scan line, so a run filled a
    // word or glyph at a time is much cheaper than one shape for the whole line, and since
    // no pixel gets ink from two groups, the picture is the same as one fill.
    const QTransform device = painter_.combinedTransform();
    struct Group {
        QPainterPath path;
        QRect pixels;
    };
    std::vector<Group> groups;
    groups.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        QPainterPath outline = placedOutline(font, glyphs[i], positions[i], strokeWidth);
        if (outline.isEmpty()) continue;
        // A pixel of margin on each side covers the rounding of the rasteriser's coordinates.
        const QRect pixels = device.mapRect(outline.controlPointRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
        if (!groups.empty() && groups.back().pixels.intersects(pixels)) {
            groups.back().path.addPath(outline);
            groups.back().pixels |= pixels;
        } else {
            outline.setFillRule(Qt::WindingFill);
            groups.push_back({std::move(outline), pixels});
        }
    }
    bool apart = true;
    for (std::size_t a = 0; apart && a < groups.size(); ++a)
        for (std::size_t b = a + 1; apart && b < groups.size(); ++b)
            apart = !groups[a].pixels.intersects(groups[b].pixels);
    if (!apart) {
        // Glyphs that reach back over earlier ones (marks, tight kerning): one shape.
        for (std::size_t g = 1; g < groups.size(); ++g) groups.front().path.addPath(groups[g].path);
        groups.resize(std::min<std::size_t>(groups.size(), 1));
    }
    // The stroked outline of each glyph is kept, so an outline costs a fill.
    const QBrush brush = mode == Mode::fill ? QBrush(fillColor) : strokePen.brush();
    for (const Group& group : groups) painter_.fillPath(group.path, brush);
}

QPainterPath TextCanvas::placedOutline(const QRawFont& font, quint32 glyph, const QPointF& position,
                                       double strokeWidth) {
    // Glyph outlines are y-down about their origin; flip them into the upward layout.
    const QTransform place(1, 0, 0, -1, position.x(), position.y());
    return place.map(GlyphOutlines::shared().outline(font, glyph, strokeWidth));
}

void TextCanvas::drawColorGlyphs(const QRawFont& font, const quint32* glyphs, const QPointF* positions, int count) {
    std::vector<QPointF> flipped(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) flipped[static_cast<std::size_t>(i)] = QPointF(positions[i].x(), -positions[i].y());
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(QList<quint32>(glyphs, glyphs + count));
    run.setPositions(QList<QPointF>(flipped.begin(), flipped.end()));
    const QTransform saved = painter_.transform();
    painter_.setTransform(QTransform(1, 0, 0, -1, 0, 0) * saved);
    painter_.setPen(fillColor);
    painter_.drawGlyphRun(QPointF(0, 0), run);
    painter_.setTransform(saved);
}

}  // namespace tavlen
