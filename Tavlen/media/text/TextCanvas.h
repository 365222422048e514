#pragma once
// A painter seen the way text is drawn here: layout coordinates with y growing upward, and
// glyphs drawn in one of three modes (filled, outlined, or collected as the shape that a
// gradient then fills). Glyph outlines, and their stroked outlines, are traced once per
// process and kept (GlyphOutlines).

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRawFont>

#include <cstdint>

namespace tavlen {

class TextCanvas {
public:
    enum class Mode { fill, stroke, clip };

    explicit TextCanvas(QPainter& painter) : painter_(painter) {}

    QPainter& painter() { return painter_; }
    Mode mode = Mode::fill;
    QColor fillColor = Qt::white;
    QPen strokePen;

    // Draws glyphs at layout positions (y up) in the current mode; in clip mode their
    // outlines are added to `collected()` instead.
    void drawGlyphs(const QRawFont& font, const quint32* glyphs, const QPointF* positions, int count,
                    bool colorFont);
    // Colour glyphs keep their own colours: they are drawn as glyphs, not outlines.
    void drawColorGlyphs(const QRawFont& font, const quint32* glyphs, const QPointF* positions, int count);

    QPainterPath& collected() { return collected_; }

private:
    static QPainterPath placedOutline(const QRawFont& font, quint32 glyph, const QPointF& position,
                                      double strokeWidth);

    QPainter& painter_;
    QPainterPath collected_;
};

}  // namespace tavlen
