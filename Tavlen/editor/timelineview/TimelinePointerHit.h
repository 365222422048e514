#pragma once
// The time and row under the pointer on a project's timeline, for code that has no view
// at hand (pasting where the user points): under the live mouse pointer, or under the
// point of the last context click inside the timeline.

#include "model/rules/TimelineRowSpec.h"

#include <QPointF>

#include <optional>
#include <vector>

class QWidget;

namespace tavlen {

class VideoEditProject;
struct TrackDropTarget;

struct TimelinePointerHit {
    double time = 0;
    std::optional<TimelineRowSpec> row;  // none below the last row

    // Nothing when the project has no live timeline, no context click was recorded
    // (`usingMouse` true) or the timeline has no window (false), or when the point lies
    // in another window, outside the visible area or over the ruler.
    static std::optional<TimelinePointerHit> current(const VideoEditProject& project, bool usingMouse);

    // The time under the last context click, without the row or the ruler test: a context
    // click on the ruler answers its time. Nothing when there is no live timeline or click.
    static std::optional<double> contextClickTime(const VideoEditProject& project);

    // The geometry behind current(): `visible` within the visible area, `document` in
    // content coordinates, the rows as laid out.
    static std::optional<TimelinePointerHit> at(QPointF visible, QPointF document,
                                                const std::vector<TimelineRowLayout>& rows, double pixelsPerSecond);

    // The timeline's event handling records each right-click or control-click inside it.
    static void recordContextClick(QWidget* window, QPointF windowPoint);
    static void forgetContextClick();

    // The track the hit's row names; none for a row without a track or no row.
    std::optional<TrackDropTarget> dropTarget() const;

    friend bool operator==(const TimelinePointerHit&, const TimelinePointerHit&) = default;
};

}  // namespace tavlen
