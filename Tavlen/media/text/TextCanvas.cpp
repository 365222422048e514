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
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const double strokeWidth = mode == Mode::stroke ? strokePen.widthF() : 0;
    for (int i = 0; i < count; ++i) {
        // Glyph outlines are y-down about their origin; flip them into the upward layout.
        const QTransform place(1, 0, 0, -1, positions[i].x(), positions[i].y());
        path.addPath(place.map(GlyphOutlines::shared().outline(font, glyphs[i], strokeWidth)));
    }
    switch (mode) {
        case Mode::fill: painter_.fillPath(path, fillColor); break;
        // The stroked outline of each glyph is kept, so an outline costs a fill.
        case Mode::stroke: painter_.fillPath(path, strokePen.brush()); break;
        case Mode::clip: collected_.addPath(path); break;
    }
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
