/*
 * Paints the time ruler and the playhead's handle, and turns pointer events on the ruler into
 * seeks. The ruler item picks its tick spacing from the frame rate and the scale at each paint and
 * draws only what reaches the exposed part. Press and move report a time with a false flag,
 * release with a true one. Ticks, handle and pointer convert between time and x with the same
 * points-per-second factor, so they agree as long as the items are built with the same value.
 */
#include "Tavlen/editor/timelineview/TimelineRuler.h"

#include "model/project/Localized.h"
#include "model/rules/RulerScale.h"
#include "model/rules/TimelineViewRules.h"
#include "Tavlen/editor/timelineview/TimelinePlayheadLines.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavlen {

namespace {

QColor rulerInk(AppTheme theme, double opacity = 1) {
    QColor c = AppThemes::foregroundColor(theme);
    // The argument scales the base opacity of 0.55, so the dots, which pass 0.5, end up at 0.275.
    c.setAlphaF(static_cast<float>(0.55 * opacity));
    return c;
}

QColor rulerSelectionColor(AppTheme theme) {
    return theme == AppTheme::forest ? AppThemes::accentColor(theme) : QColor(48, 176, 199);
}

// Qt's fixed font at 9 points, metrics measured once per paint.
QFont rulerFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(9);
    return f;
}

}  // namespace

TimelineRulerItem::TimelineRulerItem(QRectF frame, double pps, ProjectFrameRate frameRate, Callbacks callbacks)
    : frame_(frame), pps_(pps), frameRate_(frameRate), callbacks_(std::move(callbacks)) {}

QString TimelineRulerItem::labelText(double time, ProjectFrameRate frameRate, bool showsFrames) {
    return QStringLiteral("|") + QString::fromStdString(RulerScale::label(time, frameRate, showsFrames));
}

void TimelineRulerItem::paint(QPainter& painter, const TimelinePaintContext& context) const {
    PerfCounters::countCanvas("TimelineRuler");
    const RulerScale scale = RulerScale::choose(frameRate_, pps_);
    // Width of one major interval in points: 5 s at 20 points per second is 100.
    const double step = pps_ * scale.major;
    const QRectF clip = context.exposed.intersected(frame_);
    const std::optional<RulerTicks::Range> range =
        RulerTicks::visibleSteps(clip.left(), clip.right(), frame_.right(), step);
    // Nothing to draw. Leaving before save() keeps the painter's save and restore calls paired.
    if (!range) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFont font = rulerFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double midY = frame_.top() + frame_.height() / 2;
    // Centres the text's height on midY. With an ascent of 9, a descent of 3 and midY at 12 the
    // baseline is 15, and the text spans 6 to 18.
    const double baseline = midY + (metrics.ascent() - metrics.descent()) / 2;
    // The times are small secondary text on the ruler's ground.
    const QColor text = AppThemes::secondaryInk(AppThemes::foregroundColor(context.theme), 0.55,
                                                AppThemes::windowBackground(context.theme));
    const QColor dot = rulerInk(context.theme, 0.5);
    // The playing playhead repaints strips a few points wide: labels and dots that leave no ink
    // in the exposed part are not drawn at all (a point more each side for their soft edges).
    // The font is fixed-pitch, so a label is at most its length in widest glyphs.
    const double inkLeft = context.exposed.left() - 1, inkRight = context.exposed.right() + 1;
    const double widest = metrics.maxWidth();
    for (std::int64_t k = range->first; k <= range->last; ++k) {
        // Each time is computed from the whole step number and not by adding up, so rounding
        // errors do not grow along a long timeline.
        const double t = scale.major * static_cast<double>(k);
        const double x = pps_ * t;
        // Steps run left to right, so once a label starts beyond the exposed part, all later
        // labels and dots do too.
        if (x > inkRight + 2) break;
        const QString label = labelText(t, frameRate_, scale.showsFrames);
        // Errs on the side of drawing, with one glyph to spare: 9 characters of at most 6 points
        // at x 100 are taken to end by 162. A skipped label does not skip its dots, which may lie
        // further right.
        if (x + 2 + widest * (label.size() + 1) >= inkLeft) {
            painter.setPen(text);
            painter.drawText(QPointF(x + 2, baseline), label);
        }
        if (scale.minorCount < 2) continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        for (int i = 1; i < scale.minorCount; ++i) {
            // The final 1 is half the dot's width, which centres it. With a step of 100 and a
            // minorCount of 5 the dots sit 20, 40, 60 and 80 points after the label's tick; the
            // tick itself gets none.
            const double dx = x + step * i / scale.minorCount - 1;
            if (dx + 2 < inkLeft || dx > inkRight) continue;
            painter.drawEllipse(QRectF(dx, midY - 1, 2, 2));
        }
    }
    painter.restore();
}

double TimelineRulerItem::timeAt(const TimelinePointer& pointer) const {
    // A scale that is zero, negative or not finite gives time 0 instead of a meaningless quotient.
    return pps_ > 0 && std::isfinite(pps_) ? pointer.content.x() / pps_ : 0;
}

bool TimelineRulerItem::press(const TimelinePointer& pointer) {
    // The button is checked only here. move() and release() seek whatever the button, so they
    // count on being called only after an accepted press.
    if (pointer.button != Qt::LeftButton) return false;
    if (callbacks_.onSeek) callbacks_.onSeek(timeAt(pointer), false);
    return true;
}

void TimelineRulerItem::move(const TimelinePointer& pointer) {
    if (callbacks_.onSeek) callbacks_.onSeek(timeAt(pointer), false);
}

void TimelineRulerItem::release(const TimelinePointer& pointer) {
    if (callbacks_.onSeek) callbacks_.onSeek(timeAt(pointer), true);
}

bool TimelineRulerItem::contextMenu(const TimelinePointer& pointer) {
    // popup() returns at once, so the menu must outlive this call: it is made on the heap and
    // deletes itself when closed.
    auto* menu = new QMenu(callbacks_.menuParent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName("rulerMenu");
    // The action gets its own copy of the callback, so it does not reach back into this item,
    // which may be gone by the time the user chooses.
    std::function<void()> add = callbacks_.onAddMarkerHere;
    menu->addAction(QString::fromStdString(localized("Add Marker Here")), [add] {
        if (add) add();
    });
    menu->popup(pointer.global);
    return true;
}

TimelinePlayheadHandleItem::TimelinePlayheadHandleItem(double rulerTop, double time, double pps, bool selected)
    : top_(rulerTop), time_(time), pps_(pps), selected_(selected) {}

QRectF TimelinePlayheadHandleItem::frame() const {
    // A product that is not finite puts the handle at 0, so the rectangle stays valid. At 10 s and
    // 50 points per second it spans 495.5 to 504.5.
    const double x = std::isfinite(time_ * pps_) ? time_ * pps_ : 0;
    return QRectF(x - 4.5, top_, 9, 14);
}

void TimelinePlayheadHandleItem::paint(QPainter& painter, const TimelinePaintContext& context) const {
    const QRectF r = frame();
    // The margin of 4 covers the glow, which reaches 3 points beyond the frame, so a repaint
    // beside the handle still redraws it.
    if (!r.intersects(context.exposed.adjusted(-4, -4, 4, 4))) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor fill = TimelinePlayheadLines::lineColor(context.theme);
    const QColor select = rulerSelectionColor(context.theme);
    // The shadows: a faint dark edge, and a glow in the selection colour while the ruler is selected.
    painter.setPen(Qt::NoPen);
    if (selected_) {
        // Three translucent layers, largest first, add up towards the handle: the outer ring is
        // covered once at about 0.23, the next twice at about 0.40 and the inner one three times
        // at about 0.53, which makes a soft fall-off.
        for (int i = 3; i >= 1; --i) {
            QColor glow = select;
            glow.setAlphaF(0.9f * 0.25f);
            painter.setBrush(glow);
            painter.drawRoundedRect(r.adjusted(-i, -i, i, i), 2 + i, 2 + i);
        }
    }
    painter.setBrush(QColor(0, 0, 0, 84));
    painter.drawRoundedRect(r.adjusted(-1, -1, 1, 1), 3, 3);
    painter.setBrush(fill);
    painter.drawRoundedRect(r, 2, 2);
    if (selected_) {
        painter.setPen(QPen(select, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the pen's width, which keeps the stroke inside the handle's frame.
        painter.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 1.5, 1.5);
    }
    painter.restore();
}

void TimelinePinnedRuler::paintBackdrop(QPainter& painter, const QRectF& rulerRow, double rowSpacing, AppTheme theme) {
    // Begins two points above the row, and takes its height from rowSpacing and kBackdropExtra;
    // the height of rulerRow itself plays no part.
    painter.fillRect(QRectF(rulerRow.left(), rulerRow.top() - 2, rulerRow.width(), rowSpacing + kBackdropExtra),
                     AppThemes::windowBackground(theme));
}

}  // namespace tavlen
