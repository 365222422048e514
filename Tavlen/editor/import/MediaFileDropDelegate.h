#pragma once
// Files dragged from the file manager over the timeline: probes them when the drag enters,
// keeps the drop preview up to date while the pointer moves, opens a gap between lanes after
// a short rest on a seam, and imports the files where they are released. The timeline view
// builds one for each drop target and forwards its drag events; all of it runs on the main
// thread.

#include "Tavlen/editor/import/MediaFileDropPlan.h"
#include "Tavlen/editor/import/MediaImportLanding.h"
#include "model/rules/TimelineRowSpec.h"
#include "model/rules/TimelineSeams.h"

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <Qt>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QMimeData;

namespace tavlen {

class TimelineAutoScroller;
class TimelineScrollGeometry;
class TimelineSeamDwell;
class VideoEditProject;

class MediaFileDropDelegate {
public:
    // The view's state the delegate reads and writes. `setOpenSeam`'s flag asks for the seam
    // animation (ease-out, 0.16 s).
    struct Bindings {
        std::function<std::optional<TimelineSeam>()> openSeam;
        std::function<void(std::optional<TimelineSeam>, bool animated)> setOpenSeam;
        std::function<void(std::optional<MediaFileDropPlan>)> setPreview;
    };

    QPointer<VideoEditProject> project;
    double pps = 0;                     // points per second
    std::vector<TimelineRowSpec> rows;  // in display order
    QPointer<TimelineScrollGeometry> geometry;
    TimelineAutoScroller* autoScroller = nullptr;  // may be none
    QSizeF viewport;
    QPointer<TimelineSeamDwell> dwell;
    Bindings bindings;

    // The five drag callbacks.
    static bool validate(const QMimeData& drag);
    void entered(const QMimeData& drag, QPointF at);
    Qt::DropAction updated(QPointF at) { return dropProposal(at); }
    void exited() { endSession(true); }
    bool performed(const QMimeData& drop, QPointF at) { return performDrop(drop, at); }

    void beginSession(const QMimeData& drag);
    void update(double x, double y);
    // Copy, or forbidden once it is known that none of the dragged files can be used.
    Qt::DropAction dropProposal(QPointF at);
    void endSession(bool exited);
    bool performDrop(const QMimeData& drop, QPointF at);

    struct SeamHit {
        std::optional<TimelineSeam> keepOpen;
        std::optional<TimelineSeam> hovered;
        friend bool operator==(const SeamHit&, const SeamHit&) = default;
    };
    SeamHit seamHit(double y) const;
    std::optional<TrackDropTarget> dropTarget(const std::optional<TimelineSeam>& openSeam, double y) const;
    // The band (y, height) drawn for a target.
    std::pair<double, double> rowRect(const TrackDropTarget& target, const std::optional<TimelineSeam>& openSeam) const;
    std::optional<MediaFileDropPlan> plan(const std::optional<TimelineSeam>& openSeam, double x, double y) const;
    void openSeamAfterDwell(const TimelineSeam& seam);

    // What the timeline's drop routing asks: a file drag is over some timeline.
    static bool isFileDragInProgress();

private:
    std::optional<TimelineSeam> currentOpenSeam() const {
        return bindings.openSeam ? bindings.openSeam() : std::nullopt;
    }
    void setOpenSeam(std::optional<TimelineSeam> seam, bool animated) const {
        if (bindings.setOpenSeam) bindings.setOpenSeam(std::move(seam), animated);
    }
    void setPreview(std::optional<MediaFileDropPlan> plan) const {
        if (bindings.setPreview) bindings.setPreview(std::move(plan));
    }
    std::vector<TimelineSeams::Row> seamRows() const;
    double visibleLeft() const;
};

}  // namespace tavlen
