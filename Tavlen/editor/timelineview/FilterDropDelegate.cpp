/*
 * Handles a look dragged over the timeline, from hover to drop. plan does the placing: it turns a
 * pointer position into a start, layer and row, and entered, updated and performDrop all go
 * through it, so the drop lands by the same rules as the preview. The dragged look is read from
 * the process-wide slot, which must be filled before plan can return anything. Leaving or dropping
 * clears the preview and stops the scroller.
 */
#include "Tavlen/editor/timelineview/FilterDropDelegate.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/LookEdits.h"
#include "model/rules/TimelineSnap.h"
#include "Tavlen/editor/timelineview/TimelineAutoScroller.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QMimeData>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tavlen {

std::optional<FilterPreset>& FilterDrag::currentPreset() {
    static std::optional<FilterPreset> preset;
    return preset;
}

bool FilterDropDelegate::validate(const QMimeData& data) { return data.hasFormat(FilterDrag::contentType); }

std::optional<FilterDropPlan> FilterDropDelegate::plan(QPointF at) const {
    if (!FilterDrag::currentPreset() || !project) return std::nullopt;
    // Centred on the pointer.
    double start = std::max(at.x() / (pps > 0 ? pps : 1) - lookDuration / 2, 0.0);
    // Catches an infinite position, which the max above lets through.
    if (!std::isfinite(start)) start = 0;
    const std::vector<double> candidates = project->snapTimes({});
    if (!candidates.empty()) {
        // The start edge wins a tie with the end edge, an earlier time a tie with a later one.
        double best = TimelineSnap::pointsToSeconds(TimelineSnap::snapPoints, pps);
        std::optional<double> offset;
        for (double t : candidates)
            for (double d : {t - start, t - (start + lookDuration)})
                if (std::abs(d) < best) {
                    best = std::abs(d);
                    offset = d;
                }
        if (offset) start = std::max(start + *offset, 0.0);
    }
    FilterDropPlan out;
    out.start = start;
    out.duration = lookDuration;
    out.guides = TimelineSnap::alignmentGuides(candidates, start, lookDuration, pps);
    const TimelineState& state = project->state();
    // Both edges count as inside, so on a shared border the earlier row in the list is taken.
    const auto under = std::find_if(rowLayouts.begin(), rowLayouts.end(),
                                    [&](const TimelineRowLayout& l) { return l.minY <= at.y() && at.y() <= l.maxY; });
    if (under != rowLayouts.end() && under->spec.filterLayer)
        out.layer = LookEdits::freeFilterLayer(state, *under->spec.filterLayer, start, start + lookDuration);
    else
        out.layer = LookEdits::firstFreeFilterLayer(state, start, start + lookDuration);
    // Looks up the row of the chosen layer, which need not be the row under the pointer. Without a
    // match rowY stays empty and paint uses fallbackY.
    for (const TimelineRowLayout& l : rowLayouts)
        if (l.spec.filterLayer == out.layer) {
            out.rowY = l.minY;
            break;
        }
    return out;
}

void FilterDropDelegate::entered(QPointF at) const { show(plan(at)); }

Qt::DropAction FilterDropDelegate::updated(QPointF at) const {
    const std::optional<FilterDropPlan> p = plan(at);
    show(p);
    if (autoScroller) {
        const double scrollX = geometry ? geometry->offset().x() : 0;
        // The pointer's place in the visible area stays fixed while the content scrolls. At
        // content x 900 with offset 400 this is 500; once the offset is 450, the callback plans at
        // 950.
        const double viewportX = at.x() - scrollX;
        const double y = at.y();
        // The callback holds this copy, so it does not depend on the delegate itself still
        // existing.
        const FilterDropDelegate self = *this;
        // Horizontal only: the zero height keeps the rows still.
        autoScroller->update(QPointF(viewportX, 0), QSizeF(viewport, 0), [self, viewportX, y] {
            const double x = viewportX + (self.geometry ? self.geometry->offset().x() : 0);
            self.show(self.plan(QPointF(x, y)));
        });
    }
    return p ? Qt::CopyAction : Qt::IgnoreAction;
}

void FilterDropDelegate::exited() const {
    show(std::nullopt);
    if (autoScroller) autoScroller->stop();
}

bool FilterDropDelegate::performDrop(QPointF at) const {
    // Copied out before the slot is emptied below, which happens even when nothing was added.
    const std::optional<FilterPreset> preset = FilterDrag::currentPreset();
    const std::optional<FilterDropPlan> p = plan(at);
    bool added = false;
    if (preset && p && project) {
        FilterClip look;
        look.preset = *preset;
        look.strength = 1;
        look.timelineStart = std::max(p->start, 0.0);
        look.duration = std::max(p->duration, 0.2);
        look.layer = std::max(p->layer, 0);
        const platform::Uuid id = look.id;
        project->mutate([&](TimelineState& s) { LookEdits::addFilter(s, look); }, true, false);
        project->selectFilter(id, false);
        added = true;
    }
    show(std::nullopt);
    FilterDrag::currentPreset().reset();
    if (autoScroller) autoScroller->stop();
    return added;
}

void FilterDropDelegate::paint(QPainter& painter, const FilterDropPlan& plan, double pps, double fallbackY,
                               AppTheme theme) {
    PerfCounters::countBody("FilterDropIndicator");
    // At least 24 wide, so the box stays visible when zoomed out: 3 s at 5 points per second would
    // be just 15.
    const QRectF box(plan.start * pps, plan.rowY.value_or(fallbackY) + 3, std::max(plan.duration * pps, 24.0), 20);
    const QColor accent = AppThemes::accentColor(theme);
    QColor fill = accent;
    fill.setAlphaF(0.18f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(QPen(accent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    painter.restore();
}

}  // namespace tavlen
