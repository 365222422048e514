#pragma once
// Draws a laid-out rolling number with wheels: each digit cell shows its wheel position
// (two digits sliding vertically inside the cell), separators and signs slide in or out,
// and every other glyph is drawn as laid out.

#include "Tavlen/media/text/NumberOdometer.h"
#include "Tavlen/media/text/TextCanvas.h"
#include "Tavlen/media/text/TextLayout.h"

#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tavlen::NumberWheelDrawing {

// Fills the glyphs just drawn (their outlines) over the ink rectangle; a gradient passes one
// so that its colours run on across all wheels.
using Paint = std::function<void(const QRectF& ink, const QPainterPath& glyphs)>;

struct Pen {
    QRawFont font;
    std::array<quint32, 10> digits{};
    TextLayout::DigitMetrics metrics;
    Paint paint;
    QRectF ink;
    TextCanvas* canvas = nullptr;

    // Draws glyphs with `glyphFont` (the pen's font for wheel digits).
    void draw(const QRawFont& glyphFont, bool colorFont, const std::vector<quint32>& glyphs,
              const std::vector<QPointF>& positions) const;
};

void draw(const std::vector<TextLayout::Line>& lines, const TextLayoutFonts& fonts,
          const std::map<std::int64_t, OdometerCell>& cells, const Paint& paint, TextCanvas& canvas);

}  // namespace tavlen::NumberWheelDrawing
