/*
 * Turns a subtitle style's margins into line rectangles on a scaled frame and paints them with
 * number badges. The setters store the box, style and scale and schedule a repaint, and painting
 * derives the rectangles afresh from those. They are relative to the box, not to the larger
 * widget.
 */
#include "Tavlen/tools/burnin/MarginGuideOverlay.h"

#include "Tavlen/media/perf/PerfCounters.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tavlen {

// Margins are scaled to box points, but the badge texts keep the unscaled numbers. With width 640,
// scale 0.5 and side margin 40, the lines cover x 20 to 21 and 619 to 620.
MarginGuideOverlay::Guides MarginGuideOverlay::guides(const BurnInStyle& style, double scale, QSizeF boxSize) {
    const double W = boxSize.width(), H = boxSize.height();
    const double h = static_cast<double>(style.marginHorizontal), v = static_cast<double>(style.marginVertical);
    Guides g;
    // The inner max keeps the upper bound from dropping below 0, which std::clamp does not allow.
    const double leftX = std::clamp(scale * h, 0.0, std::max(W, 0.0));
    const double rightX = std::clamp(W - scale * h, 0.0, std::max(W, 0.0));
    g.left = QRectF(leftX, 0, 1, H);
    g.right = QRectF(rightX - 1, 0, 1, H);
    const int r = row(style.position);
    if (r != 1) {
        // Row 2 measures from the top, otherwise from the bottom: height 360, scale 0.5 and margin
        // 30 give y 15 or 345.
        const double y = std::clamp(r == 2 ? scale * v : H - scale * v, 0.0, std::max(H, 0.0));
        g.vertical = QRectF(0, y - 1, W, 1);
    }
    g.sideText = std::to_string(style.marginHorizontal);
    g.verticalText = std::to_string(style.marginVertical);
    return g;
}

MarginGuideOverlay::MarginGuideOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void MarginGuideOverlay::setBox(const QRect& box) {
    box_ = box;
    setGeometry(box.adjusted(-reach, -reach, reach, reach));
    update();
}

void MarginGuideOverlay::setGuides(const BurnInStyle& style, double scale) {
    if (style == style_ && scale == scale_) return;
    style_ = style;
    scale_ = scale;
    update();
}

namespace {

// The badge: the number in white on a rounded accent plate; `anchor` is the corner the badge
// hangs from, `alignment` which corner of the badge that is.
void badge(QPainter& p, const QString& text, QPointF anchor, Qt::Alignment alignment, const QColor& accent) {
    PerfCounters::countBody("GuideLabel");
    QFont font = p.font();
    font.setPointSizeF(std::max(font.pointSizeF() * 0.8, 7.0));
    p.setFont(font);
    const QFontMetricsF m(font);
    // Measured with the font just set; the extra 8 and 2 leave 4 points beside and 1 above and
    // below the centred text.
    const QSizeF size(m.horizontalAdvance(text) + 8, m.height() + 2);
    QPointF topLeft = anchor;
    if (alignment & Qt::AlignRight) topLeft.rx() -= size.width();
    if (alignment & Qt::AlignBottom) topLeft.ry() -= size.height();
    const QRectF plate(topLeft, size);
    QColor fill = accent;
    fill.setAlphaF(MarginGuideOverlay::badgeOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(plate, 3, 3);
    p.setPen(Qt::white);
    p.drawText(plate, Qt::AlignCenter, text);
}

}  // namespace

void MarginGuideOverlay::paintEvent(QPaintEvent*) {
    PerfCounters::countBody("MarginGuideOverlay");
    // Uses the box's size, since the widget's own is larger by twice the reach.
    const Guides g = guides(style_, scale_, QSizeF(box_.size()));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(reach, reach);  // the box's top-left corner
    const QColor accent = palette().color(QPalette::Highlight);
    QColor line = accent;
    line.setAlphaF(lineOpacity);
    p.fillRect(g.left, line);
    badge(p, QString::fromStdString(g.sideText), QPointF(g.left.left() + 4, 4), Qt::AlignLeft | Qt::AlignTop, accent);
    p.fillRect(g.right, line);
    badge(p, QString::fromStdString(g.sideText), QPointF(g.right.right() - 4, 4), Qt::AlignRight | Qt::AlignTop,
          accent);
    if (g.vertical) {
        p.fillRect(*g.vertical, line);
        // Hangs by its bottom corner, so it grows upward and may rise above the box into the reach
        // when the top margin is small.
        badge(p, QString::fromStdString(g.verticalText), QPointF(6, g.vertical->bottom() - 3),
              Qt::AlignLeft | Qt::AlignBottom, accent);
    }
}

}  // namespace tavlen
