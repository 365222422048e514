/*
 * Walks the laid-out glyphs and looks each one up by its character index among the cells. Glyphs
 * without a cell go to the pen unchanged, riders are shifted by a part of the line height, and
 * digits are replaced by up to two neighbouring wheel digits; riders and digits are clipped to the
 * line's height. Coordinates run upwards, so a larger y is higher on the screen.
 */
#include "Tavlen/media/text/NumberWheelDrawing.h"

#include <algorithm>
#include <cmath>

namespace tavlen::NumberWheelDrawing {

namespace {

double advanceOf(const QRawFont& font, quint32 glyph) {
    QPointF advance;
    if (!font.advancesForGlyphIndexes(&glyph, &advance, 1, QRawFont::UseDesignMetrics)) return 0;
    return advance.x();
}

}  // namespace

void Pen::draw(const QRawFont& glyphFont, bool colorFont, const std::vector<quint32>& glyphs,
               const std::vector<QPointF>& positions) const {
    if (glyphs.empty()) return;
    const int n = static_cast<int>(glyphs.size());
    if (!paint) {
        canvas->drawGlyphs(glyphFont, glyphs.data(), positions.data(), n, colorFont);
        return;
    }
    // With a paint, the canvas collects outlines in clip mode and the paint fills them. The
    // collected path is emptied before and after, so no earlier glyphs are filled again, and the
    // caller's mode comes back at the end.
    const TextCanvas::Mode mode = canvas->mode;
    canvas->mode = TextCanvas::Mode::clip;
    canvas->collected().clear();
    canvas->drawGlyphs(glyphFont, glyphs.data(), positions.data(), n, colorFont);
    paint(ink, canvas->collected());
    canvas->collected().clear();
    canvas->mode = mode;
}

void draw(const std::vector<TextLayout::Line>& lines, const TextLayoutFonts& fonts,
          const std::map<std::int64_t, OdometerCell>& cells, const Paint& paint, TextCanvas& canvas) {
    if (fonts.fonts.empty()) return;
    // Wheel digits come from the first font, whatever font laid out the cell's glyph; without its
    // digit metrics nothing is drawn.
    const auto metrics = TextLayout::digitMetrics(fonts.fonts[0]);
    if (!metrics) return;
    Pen pen{fonts.fonts[0], metrics->glyphs, *metrics, paint, TextLayout::lineBounds(lines), &canvas};
    const double widest = metrics->widest;
    auto fontAt = [&](int index) -> const QRawFont& {
        return index >= 0 && static_cast<std::size_t>(index) < fonts.fonts.size() ? fonts.fonts[static_cast<std::size_t>(index)]
                                                                                    : fonts.fonts[0];
    };
    auto colorAt = [&](int index) {
        return index >= 0 && static_cast<std::size_t>(index) < fonts.colorFlags.size()
                   ? bool(fonts.colorFlags[static_cast<std::size_t>(index)])
                   : bool(fonts.colorFlags.empty() ? false : fonts.colorFlags[0]);
    };
    QPainter& painter = canvas.painter();
    for (const TextLayout::Line& line : lines) {
        if (line.glyphs.empty()) continue;
        const double g = std::max(line.ascent + line.descent, 1.0);
        const double yb = line.baselineY - line.descent;
        for (const TextLayout::Glyph& glyph : line.glyphs) {
            const double x = glyph.position.x(), y = glyph.position.y();
            auto cell = cells.find(glyph.characterIndex);
            if (cell == cells.end()) {
                pen.draw(fontAt(glyph.fontIndex), colorAt(glyph.fontIndex), {glyph.glyph}, {glyph.position});
                continue;
            }
            const OdometerCell& c = cell->second;
            if (c.kind == OdometerCell::Kind::rider) {
                if (c.visibility <= 0) continue;
                const double v = std::min(c.visibility, 1.0);
                const double advance = advanceOf(fontAt(glyph.fontIndex), glyph.glyph);
                painter.save();
                // Wide sideways, so that the top and bottom of the line do the cutting; at
                // visibility 0.25 and direction 1 the glyph sits three quarters of a line up.
                painter.setClipRect(QRectF(x - g, yb, 2 * g + advance, g), Qt::IntersectClip);
                pen.draw(fontAt(glyph.fontIndex), colorAt(glyph.fontIndex), {glyph.glyph},
                         {QPointF(x, y + g * (1 - v) * c.direction)});
                painter.restore();
                continue;
            }
            const double p = c.position;
            if (c.blank && p == double(*c.blank)) continue;
            auto own = metrics->advances.find(glyph.glyph);
            const double a = glyph.fontIndex == 0 && own != metrics->advances.end() ? own->second : widest;
            // The middle of the cell: with widest 20, a digit of advance 12 at x 104 gives 104 - 4
            // + 10 = 110.
            const double cx = x - (widest - a) / 2 + widest / 2;
            const double f = std::floor(p);
            // At 3.25 the 3 has moved up a quarter of the line and the 4 follows three quarters
            // below.
            const double shift = g * (p - f);
            std::vector<quint32> glyphs;
            std::vector<QPointF> positions;
            for (int step = 0; step < 2; ++step) {
                const double k = f + step;
                if (c.blank && k == double(*c.blank)) continue;
                // Positions may be negative and % keeps the sign: -27 gives -7, then 3.
                const int digit = static_cast<int>(((static_cast<long long>(k) % 10) + 10) % 10);
                const quint32 dg = metrics->glyphs[static_cast<std::size_t>(digit)];
                glyphs.push_back(dg);
                positions.emplace_back(cx - metrics->advances.at(dg) / 2, y + shift - step * g);
            }
            painter.save();
            // Cuts off the parts of both digits outside the cell, with half a pixel to spare at
            // each side.
            painter.setClipRect(QRectF(cx - widest / 2 - 0.5, yb, widest + 1, g), Qt::IntersectClip);
            pen.draw(pen.font, false, glyphs, positions);
            painter.restore();
        }
    }
}

}  // namespace tavlen::NumberWheelDrawing
