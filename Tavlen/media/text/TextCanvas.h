#pragma once
// A painter seen the way text is drawn here: layout coordinates with y growing upward, and
// glyphs drawn in one of three modes (filled, outlined, or collected as the shape that a
// gradient then fills). Glyph outlines are kept per canvas so each glyph is traced once.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRawFont>

#include <cstdint>
#include <map>
#include <tuple>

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
    const QPainterPath& outline(const QRawFont& font, quint32 glyph);

    QPainter& painter_;
    QPainterPath collected_;
    std::map<std::tuple<QString, QString, double, quint32>, QPainterPath> outlines_;
};

}  // namespace tavlen
