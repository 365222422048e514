#include "Tavlen/editor/timelineview/TimelinePlayheadLines.h"

#include "model/rules/TimelineViewRules.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "platform/media/BandedPaint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

// BandedPaint::fillRect's pixels. A plain fill of a painter that neither smooths nor rotates
// lands on whole device rows, one span a row: it is cut into bands of rows that the raster
// engine fills on this thread, with no clip to set and undo for each band.
void fillInBands(QPainter& painter, const QRectF& rect, const QColor& colour) {
    const QTransform& m = painter.deviceTransform();
    if (painter.testRenderHint(QPainter::Antialiasing) || m.type() > QTransform::TxScale || !(m.m22() > 0) ||
        !std::isfinite(rect.top()) || !std::isfinite(rect.bottom())) {
        platform::media::BandedPaint::fillRect(painter, rect, colour);
        return;
    }
    // The rows a plain fill covers: its mapped edges rounded as the engine rounds them.
    const double mappedTop = m.m22() * rect.top() + m.dy();
    const double mappedBottom = mappedTop + m.m22() * rect.height();
    if (!(std::abs(mappedTop) < 1e9 && std::abs(mappedBottom) < 1e9)) {
        platform::media::BandedPaint::fillRect(painter, rect, colour);
        return;
    }
    const int top = qRound(mappedTop), bottom = qRound(mappedBottom);
    // One span a row: bands of this many rows stay below the engine's hand-over.
    for (int y = top; y < bottom; y += platform::media::BandedPaint::kCopyRows) {
        const int end = std::min(y + platform::media::BandedPaint::kCopyRows, bottom);
        const double y0 = (static_cast<double>(y) - m.dy()) / m.m22();
        const double y1 = (static_cast<double>(end) - m.dy()) / m.m22();
        painter.fillRect(QRectF(rect.left(), y0, rect.width(), y1 - y0), colour);
    }
}

}  // namespace

QColor TimelinePlayheadLines::lineColor(AppTheme theme) {
    if (theme == AppTheme::forest) return AppThemes::accentColor(theme);
    // The desktop's rows and the clips over them are alike in lightness (the clips are tinted
    // rows): the ink that reads on the rows reads on both, where the desktop's accent may not.
    return AppThemes::inkOn(AppThemes::windowBackground(theme));
}

void TimelinePlayheadLines::paint(QPainter& painter, double time, std::optional<double> peek, double pps,
                                  const QRectF& band, AppTheme theme) {
    const QColor colour = lineColor(theme);
    if (peek) {
        const double x = *peek * pps;
        if (std::isfinite(x) && x + 1 >= band.left() && x - 1 <= band.right()) {
            QColor faint = colour;
            faint.setAlphaF(0.5f);
            platform::media::BandedPaint::fillRect(painter, QRectF(x - 0.5, band.top(), 1, band.height()), faint);
        }
    }
    const double x = time * pps;
    if (!std::isfinite(x) || x + 2 < band.left() || x - 2 > band.right()) return;
    // A soft dark edge keeps the light line visible over light blocks. Painted at every step of a
    // playing playhead: in bands, which spare the painter's thread hand-over.
    fillInBands(painter, QRectF(x - 1.25, band.top(), 2.5, band.height()), QColor(0, 0, 0, 40));
    fillInBands(painter, QRectF(x - 0.75, band.top(), 1.5, band.height()), colour);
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
    lastFollowTime_ = time;
    geometry_.scrollToX(*target, true);
}

}  // namespace tavlen
