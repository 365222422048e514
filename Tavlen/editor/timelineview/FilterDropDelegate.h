#pragma once
// Looks dragged from the look library onto the timeline: while the pointer moves, a box shows
// where a 3 s look clip would land (its layer and start, snapped to item edges and the
// playhead), the timeline scrolls at its left and right edges, and the release adds the look
// as one undoable edit and selects it.

#include "model/rules/TimelineRowSpec.h"
#include "model/timeline/FilterClip.h"

#include <QPointF>
#include <QPointer>
#include <Qt>

#include <functional>
#include <optional>
#include <vector>

class QMimeData;
class QPainter;

namespace tavlen {

class TimelineAutoScroller;
class TimelineScrollGeometry;
class VideoEditProject;
enum class AppTheme;

// The look being dragged: one slot for the process, set by the look card when its drag
// starts, emptied by a drop on the timeline. The drop reads the look from here, never from
// the dragged data. Main thread only.
namespace FilterDrag {
inline constexpr const char* contentType = "com.tavlen.filter";
std::optional<FilterPreset>& currentPreset();
}  // namespace FilterDrag

struct FilterDropPlan {
    double start = 0;
    double duration = 3;
    int layer = 0;
    std::optional<double> rowY;  // none when the layer has no row yet
    std::vector<double> guides;
    friend bool operator==(const FilterDropPlan&, const FilterDropPlan&) = default;
};

struct FilterDropDelegate {
    QPointer<VideoEditProject> project;
    double pps = 0;
    std::vector<TimelineRowLayout> rowLayouts;
    QPointer<TimelineScrollGeometry> geometry;
    TimelineAutoScroller* autoScroller = nullptr;
    double viewport = 0;  // visible width
    std::function<void(std::optional<FilterDropPlan>)> setPreview;

    static constexpr double lookDuration = 3;

    static bool validate(const QMimeData& data);
    // Points on the content.
    void entered(QPointF at) const;
    Qt::DropAction updated(QPointF at) const;
    void exited() const;
    bool performDrop(QPointF at) const;
    std::optional<FilterDropPlan> plan(QPointF at) const;

    // The box: the accent colour at 18 % under a 2-point outline, 20 points high, at
    // (`rowY`, or `fallbackY` without one) + 3.
    static void paint(QPainter& painter, const FilterDropPlan& plan, double pps, double fallbackY, AppTheme theme);

private:
    void show(std::optional<FilterDropPlan> plan) const {
        if (setPreview) setPreview(std::move(plan));
    }
};

}  // namespace tavlen
