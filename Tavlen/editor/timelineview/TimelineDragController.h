#pragma once
// Everything the timeline view does while something is dragged over it: block drags with
// their vertical aim and drag tail, the drop routing of files, looks, audio-library items
// and transitions with their previews, the open seam between lanes with its insert line, and
// the overlay that draws guides and targets. The view forwards its events and paints the
// layers in its order.

#include "Tavlen/editor/rules/TimelineRowSpec.h"
#include "Tavlen/editor/timeline/TrackSlot.h"
#include "Tavlen/editor/timelineview/TimelineCanvasItem.h"
#include "Tavlen/editor/timelineview/TimelineInteraction.h"
#include "platform/system/Uuid.h"

#include <QPointF>
#include <QSizeF>
#include <Qt>

#include <memory>
#include <vector>

class QMimeData;
class QPainter;

namespace tavlen {

class TimelineViewHost;

class TimelineDragController {
public:
    TimelineDragController(TimelineViewHost& host, TimelineInteraction& state);
    ~TimelineDragController();

    // Block drags (the host's entry points forward here).
    void beginClipDrag(const platform::Uuid& clipID, TrackSlot slot);
    void beginShapeDrag(const platform::Uuid& id);
    void beginTextDrag(const platform::Uuid& id);
    void beginFilterDrag(const platform::Uuid& id);
    void beginCueDrag(const platform::Uuid& id);
    void itemDragChanged(QSizeF translation, QPointF pointer);
    void itemDragEnded();

    // Where the open seam's gap sits among the rows.
    TimelineGapPlacement gapPlacement(const std::vector<TimelineRowSpec>& rows) const;

    // Drops; points are on the content. `entered`/`moved` answer the proposed action.
    Qt::DropAction dragEntered(const QMimeData& data, QPointF content);
    Qt::DropAction dragMoved(const QMimeData& data, QPointF content);
    void dragLeft();
    bool dropped(const QMimeData& data, QPointF content);

    // The layers the view paints over its rows, back to front: the drop previews (audio
    // library, media files, looks), the insert line, then the drag overlay (drop targets,
    // alignment and trim guides).
    void paintDropPreviews(QPainter& painter, const TimelinePaintContext& context) const;
    void paintInsertLine(QPainter& painter, const TimelinePaintContext& context) const;
    void paintDragOverlay(QPainter& painter, const TimelinePaintContext& context) const;

    // The view's disappearance: stops the drag, the dwell and the autoscroll.
    void reset();

private:
    TimelineViewHost& host_;
    TimelineInteraction& state_;
    struct Drops;
    std::unique_ptr<Drops> drops_;
};

}  // namespace tavlen
