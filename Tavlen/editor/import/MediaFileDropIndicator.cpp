#include "Tavlen/editor/import/MediaFileDropIndicator.h"

#include "Tavlen/editor/timelineview/TimelineDropPlaceholder.h"
#include "Tavlen/media/PerfCounters.h"

#include <QPainter>
#include <QPen>

#include <utility>

namespace tavlen {

MediaFileDropIndicator::MediaFileDropIndicator(QWidget* parent) : QWidget(parent) {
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
    painter.setRenderHint(QPainter::Antialiasing);
    if (plan_.isProbing) {
        const QColor tint = TimelineDropPlaceholder::dropTint(theme_);
        // A 2-point outline inside the row's band, inset by half the line width.
        const QRectF row(0, plan_.pointerRowY, fullWidth_, plan_.pointerRowHeight);
        painter.setPen(QPen(tint, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(row.adjusted(1, 1, -1, -1), 3, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(plan_.pointerTime * pps_ - 1, plan_.pointerRowY, 2, plan_.pointerRowHeight), 1,
                                1);
        return;
    }
    for (const MediaFileDropPlan::Placement& p : plan_.placements)
        TimelineDropPlaceholder{{p.start, p.start + p.duration}, pps_, p.rowY, p.rowHeight}.paint(painter, theme_);
}

}  // namespace tavlen
