/*
 * Holds a drop plan with its scale, width and theme, and repaints only when one of them changes,
 * so drag moves that yield an equal plan cause no repaint. The drawing is a static function that
 * depends on its arguments alone, which lets another painter produce the same picture without this
 * widget.
 */
#include "Tavlen/editor/import/MediaFileDropIndicator.h"

#include "Tavlen/editor/timelineview/TimelineDropPlaceholder.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QPainter>
#include <QPen>

#include <utility>

namespace tavlen {

MediaFileDropIndicator::MediaFileDropIndicator(QWidget* parent) : QWidget(parent) {
    // Without this the widget, lying over the timeline, would take the mouse events meant for the
    // view below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    theme_ = AppThemeStore::shared().theme();
}

void MediaFileDropIndicator::setPlan(MediaFileDropPlan plan) {
    if (plan == plan_) return;
    plan_ = std::move(plan);
    update();
}

void MediaFileDropIndicator::setPixelsPerSecond(double pps) {
    if (pps == pps_) return;
    pps_ = pps;
    update();
}

void MediaFileDropIndicator::setFullWidth(double width) {
    if (width == fullWidth_) return;
    fullWidth_ = width;
    update();
}

void MediaFileDropIndicator::setTheme(AppTheme theme) {
    if (theme == theme_) return;
    theme_ = theme;
    update();
}

void MediaFileDropIndicator::paintEvent(QPaintEvent*) {
    PerfCounters::countBody("MediaFileDropIndicator");
    QPainter painter(this);
    paintPlan(painter, plan_, pps_, fullWidth_, theme_);
}

void MediaFileDropIndicator::paintPlan(QPainter& painter, const MediaFileDropPlan& plan, double pps, double fullWidth,
                                       AppTheme theme) {
    // The painter may belong to a caller, so its pen, brush and render hints are restored at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (plan.isProbing) {
        const QColor tint = TimelineDropPlaceholder::dropTint(theme);
        // A 2-point outline inside the row's band, inset by half the line width.
        const QRectF row(0, plan.pointerRowY, fullWidth, plan.pointerRowHeight);
        painter.setPen(QPen(tint, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(row.adjusted(1, 1, -1, -1), 3, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        // The line is 2 points wide and centred on the pointer's time: 3 s at 50 points per second
        // covers x 149 to 151.
        painter.drawRoundedRect(QRectF(plan.pointerTime * pps - 1, plan.pointerRowY, 2, plan.pointerRowHeight), 1, 1);
    } else {
        for (const MediaFileDropPlan::Placement& p : plan.placements)
            TimelineDropPlaceholder{{p.start, p.start + p.duration}, pps, p.rowY, p.rowHeight}.paint(painter, theme);
    }
    painter.restore();
}

}  // namespace tavlen
