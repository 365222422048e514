#include "Tavlen/media/subtitles/BurnInSubtitleOverlay.h"

#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/subtitles/SubtitleFontScale.h"
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"
#include "Tavlen/media/subtitles/SubtitleLineWrap.h"
#include "platform/text/Utf16.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <map>

namespace tavlen {

namespace {

QColor qColor(const SubtitleColor& saved) {
    const SubtitleColor c = saved.drawn();
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.opacity));
}

// An outline thinner than this many points is not drawn at all.
constexpr double kThinnestOutline = 0.3;

// The lit-word ranges that can be drawn: none without a highlight; otherwise those that are not
// empty and lie wholly inside the text. A range that runs past the end is dropped whole, not cut.
std::vector<SubtitleTextRange> usableHighlights(const BurnInSubtitleOverlay& o) {
    std::vector<SubtitleTextRange> usable;
    if (!o.highlight || o.highlights.empty()) return usable;
    const auto length = static_cast<std::int64_t>(platform::text::toUtf16(o.text).size());
    for (const SubtitleTextRange& r : o.highlights)
        if (r.length > 0 && r.location >= 0 && r.length <= length - r.location) usable.push_back(r);
    return usable;
}

struct Wrapped {
    std::vector<SubtitleLineWrap::Line> lines;
    double fontSize = 0;  // reference units
    double lineHeight = 0;
    double above = 0;
    double padding = 0;
    double blockWidth = 0, blockHeight = 0;  // reference units
    double highlightScale = 1;
};

// Margins wider than the box leave 20 points to wrap in, whatever the box's scale.
constexpr double kNarrowestWrap = 20.0;

Wrapped wrapped(const BurnInSubtitleOverlay& o, double referenceWidth) {
    Wrapped w;
    const BurnInStyle& style = o.style;
    w.fontSize = style.fontSize * (o.layout ? o.layout->fontScale : 1.0);
    w.highlightScale = o.highlight ? o.highlight->scale : 1.0;
    const auto runs = SubtitleFontScale::runs(o.text, style);
    w.lines = SubtitleLineWrap::burnInLines(o.text, style, o.layout, usableHighlights(o), w.highlightScale,
                                            referenceWidth, kNarrowestWrap / o.scale);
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

// The outlines of shaped glyphs, in line units with the baseline at y = 0.
QPainterPath outlines(const std::vector<SubtitleShaper::Glyph>& glyphs, const std::vector<bool>& pick,
                      std::map<SubtitleShaper::FaceRef, double>& unitsPerEm) {
    QPainterPath path;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (!pick[i]) continue;
        const SubtitleShaper::Glyph& g = glyphs[i];
        auto it = unitsPerEm.find(g.face);
        if (it == unitsPerEm.end()) {
            const auto facts = SubtitleShaper::facts(g.face);
            it = unitsPerEm.emplace(g.face, facts ? facts->unitsPerEm : 1000).first;
        }
        const double k = g.emSize / it->second;
        QTransform at;
        at.translate(g.x, g.y);
        at.scale(k, k);
        path.addPath(at.map(SubtitleShaper::outline(g.face, g.id)));
    }
    return path;
}

// Where the wrapped block and its lines go in the box.
std::optional<BurnInSubtitleOverlay::Placed> placed(const BurnInSubtitleOverlay& o, const Wrapped& w) {
    const BurnInStyle& style = o.style;
    const std::optional<SubtitleLayout>& layout = o.layout;
    const QSizeF boxSize = o.boxSize;
    using Placed = BurnInSubtitleOverlay::Placed;
    if (w.lines.empty()) return std::nullopt;
    const double s = o.scale;
    // The margins place the text; an opaque box grows outward from it by its padding, as
    // libass draws it.
    const double pad = w.padding * s / 2;
    const double blockW = w.blockWidth * s, blockH = w.blockHeight * s;
    const double textW = blockW - 2 * pad, textH = blockH - 2 * pad;
    const SubtitleFrameGeometry geometry{boxSize, style, layout, textH};
    const SubtitleLayout m = geometry.resolvedLayout();
    const double left = m.marginLeft * s, right = m.marginRight * s, bottom = m.marginBottom * s;
    // The text itself sits on the margins, as libass puts it at every size; the larger least
    // area that keeps a short block easy to hit belongs to the hit targets, not to the drawing.
    const QRectF area(left, boxSize.height() - bottom - textH, boxSize.width() - left - right, textH);
    const int col = layout ? 1 : column(style.position);
    double x = area.center().x() - textW / 2;
    if (col == 0) x = area.left();
    if (col == 2) x = area.right() - textW;
    Placed placed;
    placed.block = QRectF(x - pad, area.top() - pad, blockW, blockH);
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

}  // namespace

std::optional<BurnInSubtitleOverlay::Placed> BurnInSubtitleOverlay::place() const {
    if (!(scale > 0) || boxSize.isEmpty()) return std::nullopt;
    return placed(*this, wrapped(*this, referenceWidth(boxSize)));
}

QSizeF BurnInSubtitleOverlay::paint(QPainter& painter) const {
    PerfCounters::countBody("BurnInSubtitleOverlay");
    if (!(scale > 0) || boxSize.isEmpty()) return {};
    const Wrapped w = wrapped(*this, referenceWidth(boxSize));
    const auto placed = tavlen::placed(*this, w);
    if (!placed) return {};
    const double s = scale;
    const auto runs = SubtitleFontScale::runs(text, style);

    // Only the lines that reach into the box are drawn (a long text's block rises far above
    // it), each with room for its outline and shadow.
    const double reach = (std::max(style.outlineWidth, 0.0) + std::max(style.shadowOffset, 0.0)) * s + placed->lineHeight;
    const QRectF visible = QRectF(QPointF(0, 0), boxSize).adjusted(-reach, -reach, reach, reach);
    std::vector<std::size_t> drawn;
    std::vector<SubtitleTextRange> ranges;
    for (std::size_t k = 0; k < w.lines.size(); ++k) {
        if (w.lines[k].range.length <= 0 || !visible.intersects(placed->lines[k])) continue;
        drawn.push_back(k);
        ranges.push_back(w.lines[k].range);
    }
    const std::vector<SubtitleTextRange> lit = usableHighlights(*this);
    const std::vector<SubtitleLineWrap::Paragraph> paragraphs = SubtitleLineWrap::paragraphs(
        text, ranges, runs, style, lit, w.fontSize, style.letterSpacing, w.highlightScale);

    QPainterPath fill, litPath;
    std::map<SubtitleShaper::FaceRef, double> unitsPerEm;
    for (std::size_t n = 0; n < drawn.size(); ++n) {
        const std::size_t k = drawn[n];
        const SubtitleTextRange range = w.lines[k].range;
        const std::vector<SubtitleShaper::Glyph> glyphs = SubtitleLineWrap::shaped(paragraphs[n]);
        // Lit and unlit glyphs of the line, by the character each one draws.
        std::vector<bool> isLit(glyphs.size(), false);
        if (!lit.empty())
            for (std::size_t i = 0; i < glyphs.size(); ++i) {
                const std::int64_t at = range.location + glyphs[i].cluster;
                for (const SubtitleTextRange& h : lit)
                    if (at >= h.location && at < h.location + h.length) isLit[i] = true;
            }
        std::vector<bool> unlit(isLit.size());
        std::transform(isLit.begin(), isLit.end(), unlit.begin(), [](bool b) { return !b; });
        QTransform place;
        place.translate(placed->lines[k].left(), placed->lines[k].top() + w.above * s);
        place.scale(s, s);
        fill.addPath(place.map(outlines(glyphs, unlit, unitsPerEm)));
        litPath.addPath(place.map(outlines(glyphs, isLit, unitsPerEm)));
    }
    fill.setFillRule(Qt::WindingFill);
    litPath.setFillRule(Qt::WindingFill);
    QPainterPath glyphsPath = fill;
    glyphsPath.addPath(litPath);

    QPainterPath border;
    const double outline = std::max(style.outlineWidth, 0.0) * s;
    if (style.borderStyle == SubtitleBorderStyle::box) {
        // A box behind each line, as libass burns an opaque box.
        for (std::size_t k : drawn)
            border.addRect(placed->lines[k].adjusted(-outline, -outline, outline, outline));
    } else if (outline > kThinnestOutline) {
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
    // The boxes cast their shadow too, as libass burns them.
    const double shadow = std::max(style.shadowOffset, 0.0) * s;
    if (shadow > 0 && style.shadowColor.opacity > 0) {
        QPainterPath cast = border.united(glyphsPath);
        painter.fillPath(cast.translated(shadow, shadow), qColor(style.shadowColor));
    }
    if (!border.isEmpty() && style.outlineColor.opacity > 0) painter.fillPath(border, qColor(style.outlineColor));
    painter.fillPath(fill, qColor(style.fillColor));
    if (highlight) painter.fillPath(litPath, qColor(highlight->color));
    painter.restore();
    return placed->block.size();
}

}  // namespace tavlen
