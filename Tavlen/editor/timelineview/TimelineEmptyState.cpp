/*
 * Paints a dashed frame with a film icon and an invitation centred inside it. Painting keeps no
 * layout of its own: the frame comes from the widget's size and font, the icon from the frame and
 * the text's width, and the text from the icon, so a change to one rectangle moves those after it.
 * Colours are taken from the current theme on every paint.
 */
#include "Tavlen/editor/timelineview/TimelineEmptyState.h"

#include "model/project/Localized.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QPainter>
#include <QPainterPath>

namespace tavlen {

namespace {
constexpr double kEmptySide = 24, kEmptyPadding = 36, kEmptyIcon = 16, kEmptyGap = 10;

QColor emptyStateInk(AppTheme theme, double alpha) {
    QColor c = AppThemes::foregroundColor(theme);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// A strip of film: a frame with sprocket holes down both sides.
void paintEmptyStateFilm(QPainter& p, const QRectF& r, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(colour, 1.3));
    p.setBrush(Qt::NoBrush);
    // The inset is half the 1.3 pen, so the stroke's outer edge lands on r instead of spilling
    // over it.
    p.drawRoundedRect(r.adjusted(0.65, 0.65, -0.65, -0.65), 2, 2);
    const double rail = r.width() * 0.22;
    p.drawLine(QPointF(r.left() + rail, r.top() + 0.65), QPointF(r.left() + rail, r.bottom() - 0.65));
    p.drawLine(QPointF(r.right() - rail, r.top() + 0.65), QPointF(r.right() - rail, r.bottom() - 0.65));
    p.drawLine(QPointF(r.left() + rail, r.center().y()), QPointF(r.right() - rail, r.center().y()));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = 0; i < 4; ++i) {
        // The centres of the holes sit at 20, 40, 60 and 80% of the height; the 0.8 is half a
        // hole. For a 16-point icon the first centre is at 3.2, so its square starts at 2.4.
        const double y = r.top() + r.height() * (0.2 + 0.2 * i) - 0.8;
        p.drawRect(QRectF(r.left() + rail / 2 - 0.8, y, 1.6, 1.6));
        p.drawRect(QRectF(r.right() - rail / 2 - 0.8, y, 1.6, 1.6));
    }
    p.restore();
}
}  // namespace

TimelineEmptyState::TimelineEmptyState(QWidget* parent) : QWidget(parent) {
    setObjectName("timelineEmptyState");
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString TimelineEmptyState::text() const {
    return QString::fromStdString(localized("Drag material here and start to create"));
}

QRectF TimelineEmptyState::frameRect() const {
    const double contentHeight = std::max<double>(fontMetrics().height(), kEmptyIcon);
    const double h = contentHeight + 2 * kEmptyPadding;
    // With a 16-point content height the frame is 16 + 72 = 88 high, so in a widget of 400 by 140
    // it is 352 wide and starts 26 down. Below 48 points of width it shrinks to zero width, not a
    // negative one.
    return QRectF(kEmptySide, (height() - h) / 2, std::max(0.0, width() - 2 * kEmptySide), h);
}

QSize TimelineEmptyState::sizeHint() const { return QSize(400, 140); }

void TimelineEmptyState::paintEvent(QPaintEvent*) {
    PerfCounters::countBody("TimelineEmptyState");
    const AppTheme theme = AppThemeStore::shared().theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF frame = frameRect();
    QPen dashed(emptyStateInk(theme, 0.25), 1);
    dashed.setDashPattern({5, 4});
    dashed.setMiterLimit(10);
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    // The invitation and its film are secondary text, kept readable on the timeline's ground.
    const QColor secondary = AppThemes::secondaryInk(AppThemes::foregroundColor(theme), 0.55, AppThemes::windowBackground(theme));
    paintEmptyStateFilm(p, iconRect(), secondary);
    p.setPen(secondary);
    p.drawText(textRect(), Qt::AlignVCenter | Qt::AlignLeft, text());
}

QRectF TimelineEmptyState::iconRect() const {
    const QRectF frame = frameRect();
    // Icon, gap and text are centred as one block: a text 200 wide makes 226, so around a centre
    // of 200 the icon starts at 87 and the text at 113.
    const double total = kEmptyIcon + kEmptyGap + fontMetrics().horizontalAdvance(text());
    return QRectF(frame.center().x() - total / 2, frame.center().y() - kEmptyIcon / 2, kEmptyIcon, kEmptyIcon);
}

QRectF TimelineEmptyState::textRect() const {
    const QRectF frame = frameRect();
    const QRectF icon = iconRect();
    return QRectF(icon.right() + kEmptyGap, frame.top(), fontMetrics().horizontalAdvance(text()) + 2, frame.height());
}

}  // namespace tavlen
