#pragma once
// Zooming a project's timeline from code that has only the project (toolbar buttons, the
// editor's keys): the live timeline, when one is shown, is found through the scroll-geometry
// registry so the playhead (or the middle of the view) and the row under the pointer stay put.
#include "Tavlen/editor/timelineview/TimelineZoomController.h"

namespace tavlen {

class VideoEditProject;

namespace ProjectTimelineZoom {

TimelineZoomController::Target target(VideoEditProject& project);
// Asks for `pixelsPerSecond`; the project clamps it to 4…4800 and ignores a value that is not finite.
void zoomHorizontally(VideoEditProject& project, double pixelsPerSecond);
// Rows taller (factor above 1) or shorter around the row point under the pointer (viewport
// coordinates of the live timeline), else the middle of the visible rows.
void zoomRows(VideoEditProject& project, double factor, std::optional<QPointF> pointerInViewport);

}  // namespace ProjectTimelineZoom
}  // namespace tavlen
