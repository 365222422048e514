#include "Tavlen/editor/timelineview/TimelineDragController.h"

namespace tavlen {

struct TimelineDragController::Drops {};

TimelineDragController::TimelineDragController(TimelineViewHost& host, TimelineInteraction& state)
    : host_(host), state_(state) {}
TimelineDragController::~TimelineDragController() = default;

void TimelineDragController::beginClipDrag(const platform::Uuid&, TrackSlot) {}
void TimelineDragController::beginShapeDrag(const platform::Uuid&) {}
void TimelineDragController::beginTextDrag(const platform::Uuid&) {}
void TimelineDragController::beginFilterDrag(const platform::Uuid&) {}
void TimelineDragController::beginCueDrag(const platform::Uuid&) {}
void TimelineDragController::itemDragChanged(QSizeF, QPointF) {}
void TimelineDragController::itemDragEnded() {}
TimelineGapPlacement TimelineDragController::gapPlacement(const std::vector<TimelineRowSpec>&) const { return {}; }
Qt::DropAction TimelineDragController::dragEntered(const QMimeData&, QPointF) { return Qt::IgnoreAction; }
Qt::DropAction TimelineDragController::dragMoved(const QMimeData&, QPointF) { return Qt::IgnoreAction; }
void TimelineDragController::dragLeft() {}
bool TimelineDragController::dropped(const QMimeData&, QPointF) { return false; }
void TimelineDragController::paintDropPreviews(QPainter&, const TimelinePaintContext&) const {}
void TimelineDragController::paintInsertLine(QPainter&, const TimelinePaintContext&) const {}
void TimelineDragController::paintDragOverlay(QPainter&, const TimelinePaintContext&) const {}
void TimelineDragController::reset() {}

}  // namespace tavlen
