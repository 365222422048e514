/*
 * Paints the playhead and peek lines at time times points per second, and turns the clock's
 * signals into scrolling. On each time change the follower collects clock, scroll and source
 * values for TimelineFollowPaging and scrolls if that returns a target. The wentToStart signal
 * skips the rule and scrolls directly.
 */
#include "Tavlen/editor/timelineview/TimelinePlayheadLines.h"

#include "model/rules/TimelineViewRules.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "platform/media/BandedPaint.h"

#include <QPainter>

#include <cmath>

namespace tavlen {

QColor TimelinePlayheadLines::lineColor(AppTheme theme) {
    // White in the classic theme, over any desktop: the dark edge below keeps it apart from a
    // light row.
    if (theme == AppTheme::forest) return AppThemes::accentColor(theme);
    return QColor(Qt::white);
}

void TimelinePlayheadLines::paint(QPainter& painter, double time, std::optional<double> peek, double pps,
                                  const QRectF& band, AppTheme theme) {
    const QColor colour = lineColor(theme);
    if (peek) {
        const double x = *peek * pps;
        // The extra point allows for the line's width. A peek outside the band is merely skipped,
        // not returned on, since the playhead below must still be drawn.
        if (std::isfinite(x) && x + 1 >= band.left() && x - 1 <= band.right()) {
            QColor faint = colour;
            faint.setAlphaF(0.5f);
            platform::media::BandedPaint::fillRect(painter, QRectF(x - 0.5, band.top(), 1, band.height()), faint);
        }
    }
    const double x = time * pps;
    // Two points cover the dark edge, which reaches 1.25 to each side. With a band starting at
    // 100, a line at 98.9 is still painted because its edge ends at 100.15.
    if (!std::isfinite(x) || x + 2 < band.left() || x - 2 > band.right()) return;
    // A soft dark edge keeps the light line visible over light blocks. Painted at every step of a
    // playing playhead: in bands, which spare the painter's thread hand-over.
    platform::media::BandedPaint::fillRect(painter, QRectF(x - 1.25, band.top(), 2.5, band.height()), QColor(0, 0, 0, 40));
    // Painted after the dark edge and narrower, which leaves half a point of it showing on both
    // sides.
    platform::media::BandedPaint::fillRect(painter, QRectF(x - 0.75, band.top(), 1.5, band.height()), colour);
}

TimelinePlayheadFollow::TimelinePlayheadFollow(PlayerClock& clock, TimelineScrollGeometry& geometry, Source source,
                                               QObject* parent)
    : QObject(parent), clock_(clock), geometry_(geometry), source_(std::move(source)) {
    connect(&clock_, &PlayerClock::timeChanged, this, &TimelinePlayheadFollow::followIfNeeded);
    connect(&clock_, &PlayerClock::wentToStart, this, [this] { geometry_.scrollToX(0, true); });
}

void TimelinePlayheadFollow::followIfNeeded(double time) {
    TimelineFollowPaging::Input in;
    in.time = time;
    in.isPlaying = clock_.isPlaying();
    in.visibleLeft = geometry_.scrollArea() ? geometry_.offset().x() : 0;
    in.follows = source_.follows && source_.follows();
    in.viewportWidth = source_.viewportWidth ? source_.viewportWidth() : 0;
    in.pixelsPerSecond = source_.pixelsPerSecond ? source_.pixelsPerSecond() : 0;
    in.lastFollowTime = lastFollowTime_;
    const std::optional<double> target = TimelineFollowPaging::pageTarget(in);
    if (!target) return;
    // Stored only when a jump happens, so the rule is given the time of the last jump and not that
    // of the last tick.
    lastFollowTime_ = time;
    geometry_.scrollToX(*target, true);
}

}  // namespace tavlen
