#pragma once
// Zooming the timeline from the keyboard, the wheel and a pinch, keeping one point of the
// content still: a time at its x, or a place inside a row at its y.

#include "model/timeline/TimelineRowHeights.h"
#include "model/rules/TimelineRowSpec.h"
#include "model/rules/TimelineZoom.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <optional>
#include <vector>

class QAbstractScrollArea;
class QKeyEvent;
class QWheelEvent;
class QNativeGestureEvent;

namespace tavlen {

class TimelineScrollGeometry;

class TimelineZoomController : public QObject {
    Q_OBJECT
public:
    // What the controller reads and changes of the project.
    struct Target {
        std::function<double()> pixelsPerSecond;
        std::function<void(double)> setPixelsPerSecond;  // stores an already clamped value
        std::function<double()> playhead;
        std::function<std::vector<TimelineRowSpec>()> rows;
        std::function<TimelineRowHeights()> rowHeights;
        // Stores changed heights; the project marks itself unsaved and schedules its autosave.
        std::function<void(TimelineRowHeights)> setRowHeights;
    };

    static constexpr double buttonStep = 1.5;     // toolbar zoom out / in
    static constexpr double rowsGrow = 1.25;      // Ctrl+Down
    static constexpr double rowsShrink = 0.8;     // Ctrl+Up
    static constexpr double wheelRate = 0.025;    // e^(rate x vertical delta in points): up zooms in

    TimelineZoomController(Target target, TimelineScrollGeometry* geometry, QObject* parent = nullptr);

    void zoomHorizontally(double requested, const TimelineZoom::HorizontalAnchor& anchor);
    void zoomRows(double factor, const std::optional<TimelineZoom::VerticalAnchor>& anchor);
    // The row point under the pointer when it is inside the visible area, else the one in
    // the middle of the visible area.
    std::optional<TimelineZoom::VerticalAnchor> verticalAnchor(std::optional<QPointF> pointerInViewport) const;

    // Ctrl+wheel zooms horizontally at the pointer; with Alt, or with Shift (Alt+wheel is
    // often taken by the window manager), the track rows zoom instead. A positive vertical
    // delta (the wheel turned away from the user, unless the system inverts it) zooms out.
    bool wheel(const QWheelEvent& event);
    // Ctrl+wheel over the area's scroll bars zooms too, about the playhead (or the middle of
    // the visible area), as the pointer is over no time there.
    void zoomOverScrollBars(QAbstractScrollArea& area);
    // Ctrl+Down grows the track rows, Ctrl+Up shrinks them.
    bool key(const QKeyEvent& event, std::optional<QPointF> pointerInViewport);
    // A pinch zooms horizontally at the pointer.
    bool pinch(double magnification, QPointF pointerInViewport);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `pointer`: in the visible area, none when the pointer is not over it.
    bool wheelAt(const QWheelEvent& event, std::optional<QPointF> pointer);
    std::vector<TimelineZoomAnchor::RowSpan> spans() const;
    TimelineZoom::HorizontalAnchor anchorAt(QPointF pointerInViewport) const;

    Target target_;
    TimelineScrollGeometry* geometry_;
};

}  // namespace tavlen
