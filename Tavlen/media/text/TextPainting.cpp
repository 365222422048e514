/*
 * Paints laid-out text through a TextCanvas and its QPainter, and works out the gradient axis,
 * wipe clip and background box around it. The fill takes one of two paths: a solid colour draws
 * the glyphs directly, while a gradient first collects their outlines in clip mode and then fills
 * that path. In both, an odometer state goes to the number wheel, and otherwise glyphs are drawn
 * by line or, with a reveal, one by one. The canvas's mode, colour and collected path are shared
 * state, so they are put back or emptied after use.
 */
#include "Tavlen/media/text/TextPainting.h"

#include "Tavlen/media/text/NumberWheelDrawing.h"

#include <QLinearGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavlen {

QColor toQColor(const SubtitleColor& c) {
    // Clamping alone would let NaN through, so a non-finite component becomes 0; 1.3 becomes 1.
    auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(float(unit(c.red)), float(unit(c.green)), float(unit(c.blue)), float(unit(c.opacity)));
}

void drawGlyphRun(const std::vector<TextLayout::Glyph>& glyphs, const TextLayoutFonts& fonts, GlyphRunPass pass,
                  TextCanvas& canvas, double yOffset) {
    if (fonts.fonts.empty()) return;
    std::vector<quint32> ids;
    std::vector<QPointF> positions;
    // Neighbours with the same font go out in one call and the order is kept: font indexes 0, 0,
    // 1, 0 make three runs.
    for (std::size_t i = 0; i < glyphs.size();) {
        const int fontIndex = glyphs[i].fontIndex;
        std::size_t j = i;
        ids.clear();
        positions.clear();
        for (; j < glyphs.size() && glyphs[j].fontIndex == fontIndex; ++j) {
            ids.push_back(glyphs[j].glyph);
            positions.emplace_back(glyphs[j].position.x(), glyphs[j].position.y() + yOffset);
        }
        i = j;
        const bool inRange = fontIndex >= 0 && static_cast<std::size_t>(fontIndex) < fonts.fonts.size();
        // An index outside the list falls back to font 0, which exists because an empty list
        // returned above.
        const std::size_t at = inRange ? static_cast<std::size_t>(fontIndex) : 0;
        const bool color = at < fonts.colorFlags.size() && fonts.colorFlags[at];
        if (color && pass == GlyphRunPass::outline) continue;
        if (color && pass == GlyphRunPass::clip) {
            canvas.drawColorGlyphs(fonts.fonts[at], ids.data(), positions.data(), static_cast<int>(ids.size()));
            continue;
        }
        canvas.drawGlyphs(fonts.fonts[at], ids.data(), positions.data(), static_cast<int>(ids.size()), color);
    }
}

QLineF gradientAxis(const QRectF& rect, double angleDegrees) {
    const double a = angleDegrees * std::numbers::pi / 180;
    const double c = std::cos(a), s = std::sin(a);
    // The rectangle's extent along the gradient's direction, so the end colours fall on its
    // outermost corners or edges: 200 by 100 gives 200 at 0 degrees, 100 at 90 and about 212 at
    // 45.
    const double length = std::fabs(c * rect.width()) + std::fabs(s * rect.height());
    const QPointF mid = rect.center();
    // Layout coordinates grow upward, so a positive angle runs from the top down.
    return {QPointF(mid.x() - c * length / 2, mid.y() + s * length / 2),
            QPointF(mid.x() + c * length / 2, mid.y() - s * length / 2)};
}

void drawTextGradient(const TextFill::Gradient& gradient, const QRectF& rect, double angleDegrees,
                      const QPainterPath& glyphs, QPainter& painter) {
    const QLineF axis = gradientAxis(rect, angleDegrees);
    QLinearGradient g(axis.p1(), axis.p2());
    g.setColorAt(0, toQColor(gradient.from));
    g.setColorAt(1, toQColor(gradient.to));
    // Glyph parts beyond the axis keep the nearest end colour.
    g.setSpread(QGradient::PadSpread);
    painter.fillPath(glyphs, QBrush(g));
}

void clipToWipe(double fraction, const QRectF& rect, QPainter& painter) {
    const QRectF r = rect.normalized();
    const double visible = r.width() * std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    // The clip outlives this call, so the caller has to save and restore the painter. Zero width
    // still sets a tiny clip, as leaving it unset would show everything.
    if (visible > 0) painter.setClipRect(QRectF(r.left(), r.top(), visible, r.height()), Qt::IntersectClip);
    else painter.setClipRect(QRectF(r.left(), r.top(), 0.0001, 0.0001), Qt::IntersectClip);
}

QRectF textBackgroundRect(const std::vector<TextLayout::Line>& lines, const TextBackground& background, double width,
                          double height, double scale) {
    bool any = false;
    double x0 = 0, x1 = 0;
    for (const TextLayout::Line& l : lines) {
        if (l.glyphs.empty()) continue;
        // Trailing blanks don't widen the background.
        const double end = l.originX + std::max(l.width - l.trailingWhitespace, 0.0);
        x0 = any ? std::min(x0, l.originX) : l.originX;
        x1 = any ? std::max(x1, end) : end;
        any = true;
    }
    // Without a usable span the whole box is taken. Otherwise only x is tight: lines over 10 to
    // 110 and 30 to 90 give 10 to 110 at full height, and padding of 8 at scale 0.5 widens that to
    // 6 to 114.
    QRectF r = any && x0 < x1 ? QRectF(x0, 0, x1 - x0, height) : QRectF(0, 0, width, height);
    const double px = std::max(background.paddingX * scale, 0.0), py = std::max(background.paddingY * scale, 0.0);
    return r.adjusted(-px, -py, px, py);
}

namespace {

// The glyph's share of the reveal and its vertical offset; nothing when it is hidden.
std::optional<std::pair<double, double>> reveal(const TextLayout& layout, const TextLayout::Glyph& glyph,
                                                const TextAnimationState::PerGlyph& perGlyph) {
    const double p = layout.progressOf(glyph, perGlyph.progress);
    if (perGlyph.hardCut) {
        if (p < 0.5) return std::nullopt;
        return std::pair{1.0, 0.0};
    }
    // Written as a negation so that NaN hides the glyph too.
    if (!(p > 0)) return std::nullopt;
    // With y upward, the glyph starts below its place and rises: progress 0.25 and a rise of 20
    // give opacity 0.25 and offset -15.
    return std::pair{p, -(1 - p) * perGlyph.riseY};
}

}  // namespace

void drawTextFill(const TextStyle& style, const TextLayout& layout, const TextAnimationState& state,
                  TextCanvas& canvas, double alpha) {
    if (!(alpha > 0)) return;
    QPainter& painter = canvas.painter();
    if (const auto* gradient = std::get_if<TextFill::Gradient>(&style.fill.value)) {
        const QRectF ink = TextLayout::lineBounds(layout.lines);
        if (ink.isNull() || !(ink.width() > 0 || ink.height() > 0)) return;
        const double angle = gradient->angleDegrees;
        auto paint = [&](const QRectF& rect, const QPainterPath& glyphs) {
            drawTextGradient(*gradient, rect, angle, glyphs, painter);
        };
        painter.save();
        painter.setOpacity(alpha);
        if (state.odometer) {
            NumberWheelDrawing::draw(layout.lines, layout.fonts, state.odometer->cells, paint, canvas);
        } else {
            const TextCanvas::Mode mode = canvas.mode;
            canvas.mode = TextCanvas::Mode::clip;
            for (const TextLayout::Line& line : layout.lines) {
                if (line.glyphs.empty()) continue;
                if (!state.perGlyph) {
                    drawGlyphRun(line.glyphs, layout.fonts, GlyphRunPass::clip, canvas, 0);
                    continue;
                }
                for (const TextLayout::Glyph& glyph : line.glyphs) {
                    auto shown = reveal(layout, glyph, *state.perGlyph);
                    if (!shown) continue;
                    // Without this, earlier glyphs would be painted again at this glyph's opacity.
                    canvas.collected().clear();
                    // setOpacity replaces the previous value, so the overall alpha is multiplied
                    // in again: 0.8 at half progress gives 0.4.
                    painter.setOpacity(alpha * shown->first);
                    drawGlyphRun({glyph}, layout.fonts, GlyphRunPass::clip, canvas, shown->second);
                    // The gradient spans the whole text's bounds, so a glyph's colours depend on
                    // its place in the text.
                    paint(ink, canvas.collected());
                }
            }
            if (!state.perGlyph) paint(ink, canvas.collected());
            // The whole-text branch doesn't clear the path before collecting, so outlines left
            // here would show up in a later fill.
            canvas.collected().clear();
            canvas.mode = mode;
        }
        painter.restore();
        return;
    }
    const auto& solid = std::get<TextFill::Solid>(style.fill.value);
    if (!(solid.color.opacity > 0)) return;
    painter.save();
    painter.setOpacity(alpha);
    // The painter's save doesn't cover the canvas's own fields, so they are kept by hand and put
    // back at the end.
    const TextCanvas::Mode mode = canvas.mode;
    const QColor color = canvas.fillColor;
    canvas.fillColor = toQColor(solid.color);
    canvas.mode = TextCanvas::Mode::fill;
    if (state.odometer) {
        // The wheel gets an empty paint callback here, as there is no gradient to apply.
        NumberWheelDrawing::draw(layout.lines, layout.fonts, state.odometer->cells, {}, canvas);
    } else {
        for (const TextLayout::Line& line : layout.lines) {
            if (line.glyphs.empty()) continue;
            if (!state.perGlyph) {
                drawGlyphRun(line.glyphs, layout.fonts, GlyphRunPass::fill, canvas, 0);
                continue;
            }
            for (const TextLayout::Glyph& glyph : line.glyphs) {
                auto shown = reveal(layout, glyph, *state.perGlyph);
                if (!shown) continue;
                painter.setOpacity(alpha * shown->first);
                drawGlyphRun({glyph}, layout.fonts, GlyphRunPass::fill, canvas, shown->second);
            }
        }
    }
    canvas.mode = mode;
    canvas.fillColor = color;
    painter.restore();
}

}  // namespace tavlen
