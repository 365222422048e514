/*
 * Builds effect pictures for the covers in force and paints them over a shown frame. The apply
 * calls store covers and looks and mark the result stale; paint then asks regions for the
 * pictures, which come from the cache unless the frame or that state has changed. The effect
 * itself comes from CoverStack.
 */
#include "Tavlen/media/composition/CoverPreviewLayer.h"

#include "model/timeline/TimelineState.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/looks/FilterGrade.h"

#include <QPainter>
#include <QRectF>

namespace tavlen {

bool CoverPreviewLayer::apply(const CoverStack& covers, const FilterStack& grade) {
    PerfCounters::countUpdate("CoverPreviewLayer");
    if (covers == covers_ && grade == grade_) return false;
    covers_ = covers;
    grade_ = grade;
    stale_ = true;
    return true;
}

bool CoverPreviewLayer::apply(const TimelineState& state, double time, const FilterStack& grade) {
    return apply(CoverStack(state, time), grade);
}

const std::vector<CoverPreviewLayer::Region>& CoverPreviewLayer::regions(const QImage& frame) {
    if (frame.isNull() || covers_.entries.empty()) {
        regions_.clear();
        return regions_;
    }
    // The cache holds only while the covers, the looks, the image's cache key and its size are all
    // the same; stale_ starts true, so the first frame gets worked out.
    if (!stale_ && frame.cacheKey() == frameKey_ && frame.size() == frameSize_) return regions_;
    ++renders_;
    regions_.clear();
    const QImage source = frame.format() == QImage::Format_ARGB32_Premultiplied
                              ? frame
                              : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const CoverStack::Entry& e : covers_.entries) {
        // The strength follows the picture's height, so a cover looks the same at any size.
        const double a = e.amount * source.height() / 1080;
        // Written as a negation so that a NaN strength is skipped along with zero and negative
        // ones.
        if (!(a > 0) || (e.kind != ShapeKind::blur && e.kind != ShapeKind::mosaic)) continue;
        const auto area = CoverStack::entryArea(e, source.width(), source.height());
        if (!area) continue;
        // Copied from the untouched source, so where covers overlap the later one hides the
        // earlier, unlike CoverStack::drawOnto, which stacks the effects.
        QImage picture = source.copy(*area);
        // The looks first, as on the picture beneath, then the cover.
        FilterGrade::apply(picture, grade_);
        CoverStack::applyEffect(picture, e.kind, a);
        regions_.push_back({*area, std::move(picture)});
    }
    frameKey_ = frame.cacheKey();
    frameSize_ = frame.size();
    stale_ = false;
    return regions_;
}

void CoverPreviewLayer::paint(QPainter& painter, const QRectF& target, const QImage& frame) {
    if (frame.isNull() || target.isEmpty()) return;
    const double sx = target.width() / frame.width(), sy = target.height() / frame.height();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Intersecting keeps a clip the caller has already set on the painter.
    painter.setClipRect(target, Qt::IntersectClip);
    for (const Region& r : regions(frame)) {
        // With a 1920-wide frame in a 960-wide target sx is 0.5, so an area at x 200 lands 100 to
        // the right of the target's left edge.
        const QRectF to(target.x() + r.area.x() * sx, target.y() + r.area.y() * sy, r.area.width() * sx,
                        r.area.height() * sy);
        painter.drawImage(to, r.picture);
    }
    painter.restore();
}

}  // namespace tavlen
