/*
 * Adapts a project to the zoom controller. A set of callbacks reads and writes the project's zoom,
 * playhead and rows, and each zoom call builds a short-lived controller from them and the scroll
 * geometry registered for that same project.
 */
#include "Tavlen/editor/toolbar/ProjectTimelineZoom.h"

#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

namespace tavlen::ProjectTimelineZoom {

TimelineZoomController::Target target(VideoEditProject& project) {
    TimelineZoomController::Target t;
    // The callbacks keep this pointer, not a copy of the project, so a target must not outlive the
    // project it was made from.
    VideoEditProject* p = &project;
    t.pixelsPerSecond = [p] { return p->pixelsPerSecond(); };
    t.setPixelsPerSecond = [p](double v) { p->setPixelsPerSecond(v); };
    t.playhead = [p] { return p->playheadTime(); };
    t.rows = [p] {
        return p->timelineRows();
    };
    t.rowHeights = [p] { return p->rowHeights(); };
    t.setRowHeights = [p](TimelineRowHeights h) { p->changeRowHeights(std::move(h)); };
    return t;
}

void zoomHorizontally(VideoEditProject& project, double pixelsPerSecond) {
    TimelineZoomController zoom(target(project), TimelineScrollGeometry::registered(&project));
    zoom.zoomHorizontally(pixelsPerSecond, TimelineZoom::HorizontalAnchor::playheadOrCenter());
}

void zoomRows(VideoEditProject& project, double factor, std::optional<QPointF> pointerInViewport) {
    TimelineZoomController zoom(target(project), TimelineScrollGeometry::registered(&project));
    // The controller that zooms also works out the anchor, so both steps use the same target and
    // geometry.
    zoom.zoomRows(factor, zoom.verticalAnchor(pointerInViewport));
}

}  // namespace tavlen::ProjectTimelineZoom
