#include "Tavlen/media/subtitles/BurnInSubtitleOverlay.h"

#include "Tavlen/media/subtitles/SubtitleFontScale.h"
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"
#include "Tavlen/media/subtitles/SubtitleLineWrap.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QTextLayout>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

QColor qColor(const SubtitleColor& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.opacity)); }

struct Wrapped {
    std::vector<SubtitleLineWrap::Line> lines;
    double fontSize = 0;  // reference units
    double lineHeight = 0;
    double above = 0;
    double padding = 0;
    double blockWidth = 0, blockHeight = 0;  // reference units
    double highlightScale = 1;
};

Wrapped wrapped(const BurnInSubtitleOverlay& o, double referenceWidth) {
    Wrapped w;
    const BurnInStyle& style = o.style;
    w.fontSize = style.fontSize * (o.layout ? o.layout->fontScale : 1.0);
    w.highlightScale = o.highlight ? o.highlight->scale : 1.0;
    const auto runs = SubtitleFontScale::runs(o.text, style);
    w.lines = SubtitleLineWrap::burnInLines(o.text, style, o.layout, o.highlights, w.highlightScale, referenceWidth);
    if (w.lines.empty()) return w;
    const auto m = SubtitleLineWrap::lineMetrics(runs, o.text, style, w.fontSize);
    w.lineHeight = m.above + m.below;
    w.above = m.above;
    w.padding = style.borderStyle == SubtitleBorderStyle::box ? 2 * std::max(style.outlineWidth, 0.0) : 0;
    for (const auto& l : w.lines) w.blockWidth = std::max(w.blockWidth, l.width);
    const auto n = static_cast<double>(w.lines.size());
    w.blockWidth += w.padding;
    w.blockHeight = w.padding + w.lineHeight * n + w.fontSize * (style.lineSpacing - 1) * (n - 1);
    return w;
}

double referenceWidth(QSizeF box) {
    const double aspect = box.height() > 0 ? box.width() / box.height() : 16.0 / 9.0;
    return BurnInStyle::playResolution(aspect).width;
}

// The glyph outlines of `from`..`from + length` of a laid-out line, in layout units.
QPainterPath outlines(const QTextLine& line, int from, int length) {
    QPainterPath path;
    for (const QGlyphRun& run : line.glyphRuns(from, length)) {
        const QRawFont font = run.rawFont();
        const auto indexes = run.glyphIndexes();
        const auto positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
            path.addPath(font.pathForGlyph(indexes[i]).translated(positions[i]));
    }
    return path;
}

}  // namespace

std::optional<BurnInSubtitleOverlay::Placed> BurnInSubtitleOverlay::place() const {
    if (!(scale > 0) || boxSize.isEmpty()) return std::nullopt;
    const Wrapped w = wrapped(*this, referenceWidth(boxSize));
    if (w.lines.empty()) return std::nullopt;
    const double s = scale;
    const SubtitleFrameGeometry geometry{boxSize, style, layout, w.blockHeight * s};
    const SubtitleLayout m = geometry.resolvedLayout();
    const double left = m.marginLeft * s, right = m.marginRight * s, bottom = m.marginBottom * s;
    const double blockW = w.blockWidth * s, blockH = w.blockHeight * s;
    const QRectF area(left, boxSize.height() - bottom - std::max(blockH, 24 * s),
                      std::max(boxSize.width() - left - right, 30 * s), std::max(blockH, 24 * s));
    const int col = layout ? 1 : column(style.position);
    double x = area.center().x() - blockW / 2;
    if (col == 0) x = area.left();
    if (col == 2) x = area.right() - blockW;
    Placed placed;
    placed.block = QRectF(x, area.top(), blockW, blockH);
    placed.lineHeight = w.lineHeight * s;
    const double step = (w.lineHeight + w.fontSize * (style.lineSpacing - 1)) * s;
    const double inner = placed.block.width() - w.padding * s;
    for (std::size_t k = 0; k < w.lines.size(); ++k) {
        const double width = w.lines[k].width * s;
        double lx = placed.block.left() + w.padding * s / 2 + (inner - width) / 2;
        if (col == 0) lx = placed.block.left() + w.padding * s / 2;
        if (col == 2) lx = placed.block.right() - w.padding * s / 2 - width;
        placed.lines.emplace_back(lx, placed.block.top() + w.padding * s / 2 + step * static_cast<double>(k), width,
                                  placed.lineHeight);
    }
    return placed;
}

QSizeF BurnInSubtitleOverlay::paint(QPainter& painter) const {
    const auto placed = place();
    if (!placed) return {};
    const Wrapped w = wrapped(*this, referenceWidth(boxSize));
    const double s = scale;
    const auto runs = SubtitleFontScale::runs(text, style);

    QPainterPath fill, lit;
    for (std::size_t k = 0; k < w.lines.size(); ++k) {
        const SubtitleTextRange range = w.lines[k].range;
        if (range.length <= 0) continue;
        const SubtitleLineWrap::Paragraph p = SubtitleLineWrap::paragraph(
            text, range, runs, style, highlights, w.fontSize, style.letterSpacing, w.highlightScale);
        QTextLayout layout(p.text, p.base);
        QTextLine line;
        if (!SubtitleLineWrap::layOutOnOneLine(p, layout, line)) continue;
        // Lit and unlit stretches of the line, in line positions.
        const auto length = static_cast<int>(p.text.size());
        std::vector<bool> isLit(static_cast<std::size_t>(length), false);
        if (highlight)
            for (const SubtitleTextRange& h : highlights)
                for (std::int64_t i = std::max(h.location, range.location);
                     i < std::min(h.location + h.length, range.location + range.length); ++i)
                    isLit[static_cast<std::size_t>(i - range.location)] = true;
        QTransform place;
        place.translate(placed->lines[k].left(), placed->lines[k].top() + w.above * s);
        place.scale(p.factor * s, p.factor * s);
        for (int i = 0; i < length;) {
            int j = i;
            while (j < length && isLit[static_cast<std::size_t>(j)] == isLit[static_cast<std::size_t>(i)]) ++j;
            // Glyph positions stand on the line's baseline: put that baseline at the origin.
            QPainterPath part = place.map(outlines(line, i, j - i).translated(0, -line.ascent()));
            (isLit[static_cast<std::size_t>(i)] ? lit : fill).addPath(part);
            i = j;
        }
    }
    fill.setFillRule(Qt::WindingFill);
    lit.setFillRule(Qt::WindingFill);
    QPainterPath glyphsPath = fill;
    glyphsPath.addPath(lit);

    QPainterPath border;
    const double outline = std::max(style.outlineWidth, 0.0) * s;
    if (style.borderStyle == SubtitleBorderStyle::box) {
        for (const QRectF& r : placed->lines)
            border.addRect(r.adjusted(-outline, -outline, outline, outline));
    } else if (outline > 0) {
        QPainterPathStroker stroker;
        stroker.setWidth(2 * outline);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setCapStyle(Qt::RoundCap);
        border = stroker.createStroke(glyphsPath);
    }
    border.setFillRule(Qt::WindingFill);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const double shadow = std::max(style.shadowOffset, 0.0) * s;
    if (shadow > 0 && style.shadowColor.opacity > 0) {
        QPainterPath cast = border.united(glyphsPath);
        painter.fillPath(cast.translated(shadow, shadow), qColor(style.shadowColor));
    }
    if (!border.isEmpty() && style.outlineColor.opacity > 0) painter.fillPath(border, qColor(style.outlineColor));
    painter.fillPath(fill, qColor(style.fillColor));
    if (highlight) painter.fillPath(lit, qColor(highlight->color));
    painter.restore();
    return placed->block.size();
}

}  // namespace tavlen
