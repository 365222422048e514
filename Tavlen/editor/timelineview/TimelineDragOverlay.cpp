// What the timeline draws over its rows while drags run: the drop previews of library items,
// files and looks, the insert line in an open seam's gap, and the drag overlay (alignment
// guides, the view's trim guides, where a dragged clip will land, the aimed row, the view's
// text-row indicator and the marquee). Content coordinates throughout; nothing here takes
// the pointer.
#include "Tavlen/editor/timelineview/TimelineDragController.h"

#include "Tavlen/editor/controller/TrimGuideState.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/import/MediaFileDropIndicator.h"
#include "model/rules/ClipDragApply.h"
#include "model/rules/TimelineDragAim.h"
#include "Tavlen/editor/timelineview/TimelineDragDrops.h"
#include "Tavlen/editor/timelineview/TimelineDropPlaceholder.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tavlen {

// Named apart: the files of this folder share unity batches.
namespace drag_overlay {
namespace {

// One point wide, yellow, as tall as the part being drawn.
void paintAlignmentGuides(QPainter& painter, const std::vector<double>& times, double pps, const QRectF& exposed) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 204, 0));
    for (double t : times) {
        const double x = t * pps;
        if (!std::isfinite(x) || x + 1 < exposed.left() || x > exposed.right()) continue;
        painter.drawRect(QRectF(x, exposed.top(), 1, exposed.height()));
    }
    painter.restore();
}

const TimelineRowLayout* layoutWithID(const std::vector<TimelineRowLayout>& layouts, const std::string& id) {
    for (const TimelineRowLayout& l : layouts)
        if (l.spec.id == id) return &l;
    return nullptr;
}

}  // namespace
}  // namespace drag_overlay

void TimelineDragController::paintDropPreviews(QPainter& painter, const TimelinePaintContext& context) const {
    if (const std::optional<TimelineLibraryDrop::Preview>& library = drops_->libraryPlan)
        TimelineDropPlaceholder{{library->start, library->start + library->duration}, context.pps, library->rowY,
                                library->rowHeight}
            .paint(painter, context.theme);
    if (drops_->mediaPlan)
        MediaFileDropIndicator::paintPlan(painter, *drops_->mediaPlan, context.pps, contentWidth(), context.theme);
    if (drops_->filterPlan) {
        // A new topmost look layer has no row yet: the box sits at the top of the rows.
        FilterDropDelegate::paint(painter, *drops_->filterPlan, context.pps, TimelineSeams::topInset, context.theme);
    }
}

void TimelineDragController::paintInsertLine(QPainter& painter, const TimelinePaintContext& context) const {
    // Drawn with the gap: it fades in as the gap opens and out as it shuts.
    const std::optional<TimelineSeam> shown = state_.gapReveal.seam(state_.openSeam);
    if (!shown) return;
    const TimelineDragAim::GapPlacement placement = TimelineDragAim::gapPlacement(rows(), shown);
    if (!placement.top) return;
    PerfCounters::countBody("TimelineInsertLine");
    const QRectF bar(0, TimelineDragAim::insertLineTop(*placement.top), contentWidth(),
                     TimelineDragAim::insertLineThickness);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(std::clamp(state_.gapReveal.gap(state_.openSeam) / TimelineSeams::pendingGap, 0.0, 1.0));
    painter.setBrush(TimelineDropPlaceholder::dropTint(context.theme));
    painter.drawRoundedRect(bar, 1.5, 1.5);
    painter.restore();
}

void TimelineDragController::paintDragOverlay(QPainter& painter, const TimelinePaintContext& context) const {
    const TimelineDragBox& box = state_.dragBox;
    const std::optional<ClipDragSession>& drag = box.clipDrag();
    const VideoEditProject& project = host_.project();
    // With nothing dragged, dropped, aimed at, banded or trimmed, every layer below is empty:
    // the strips the playing playhead repaints skip them all.
    if (!drag && !box.dragTargetRow() && !box.marquee() && !box.textDropRow() && !drops_->libraryPlan &&
        !drops_->mediaPlan && !drops_->filterPlan && project.trimGuides().times().empty())
        return;
    PerfCounters::countBody("TimelineDragOverlay");
    const double pps = context.pps;
    const QColor tint = TimelineDropPlaceholder::dropTint(context.theme);

    // 1. Alignment guides: the block drag's, else those of the drop over the timeline.
    std::vector<double> guides;
    if (drag) guides = drag->resolution.guides;
    else if (drops_->libraryPlan) guides = drops_->libraryPlan->guides;
    else if (drops_->mediaPlan) guides = drops_->mediaPlan->guides;
    else if (drops_->filterPlan) guides = drops_->filterPlan->guides;
    drag_overlay::paintAlignmentGuides(painter, guides, pps, context.exposed);

    // 2. The project's trim guides: drawn by the view through the hook it installs.
    if (paintTrimGuides) paintTrimGuides(painter, context);

    const std::optional<DragRowTarget>& aimed = box.dragTargetRow();
    // The rows' layouts serve a drag or an aimed row alone: a repaint of the playing playhead
    // does not lay out every row again.
    const std::vector<TimelineRowLayout> layouts = drag || aimed ? drawnRowLayouts() : std::vector<TimelineRowLayout>{};

    // 3. Where the magnet's main track takes the dragged clips, while no other row is aimed.
    if (!aimed && drag && drag->resolution.mainInsertion)
        for (const TimelineRowLayout& l : layouts)
            if (l.spec.slot == TrackSlot::main()) {
                const TimelineSnap::MainInsertion& at = *drag->resolution.mainInsertion;
                TimelineDropPlaceholder{{at.time, at.time + at.duration}, pps, l.minY, l.spec.height}.paint(
                    painter, context.theme);
                break;
            }

    // 4. Where a clip aimed at another row will land there.
    if (drag && aimed && drag->subject.kind == ClipDragSession::Subject::Kind::clip) {
        const TimelineSpan span = ClipDragLanding::targetSpan(project.state(), drag->plan, aimed->target,
                                                              project.magnetEnabled(), drag->resolution.delta);
        if (aimed->target.isInsertion()) {
            if (const std::optional<double> gapTop = gapPlacement(rows()).top)
                TimelineDropPlaceholder{span, pps, *gapTop + 3, 22}.paint(painter, context.theme);
        } else if (const TimelineRowLayout* row = drag_overlay::layoutWithID(layouts, aimed->id)) {
            TimelineDropPlaceholder{span, pps, row->minY, row->spec.height}.paint(painter, context.theme);
        }
    }

    // 5. The aimed row's outline, across the content.
    if (aimed && !aimed->target.isInsertion())
        if (const TimelineRowLayout* row = drag_overlay::layoutWithID(layouts, aimed->id)) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(tint, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(0, row->minY, contentWidth(), row->spec.height).adjusted(1, 1, -1, -1), 3, 3);
            painter.restore();
        }

    // 6. The text row a dragged text aims at: drawn by the view through its hook.
    if (paintTextRowIndicator) paintTextRowIndicator(painter, context);

    // 7. The marquee band.
    if (const std::optional<TimelineMarquee::Session>& marquee = box.marquee()) {
        const QRectF band = QRectF(QPointF(marquee->anchor.x, marquee->anchor.y),
                                   QPointF(marquee->current.x, marquee->current.y))
                                .normalized();
        if (band.width() > 0 || band.height() > 0) {
            QColor fill = tint, line = tint;
            fill.setAlphaF(0.12f);
            line.setAlphaF(0.9f);
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRect(band);
            painter.setPen(QPen(line, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(band.adjusted(0.5, 0.5, -0.5, -0.5));
            painter.restore();
        }
    }
}

}  // namespace tavlen
