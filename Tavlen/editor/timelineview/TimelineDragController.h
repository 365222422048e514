#pragma once
// Everything the timeline view does while something is dragged over it: block drags with
// their vertical aim and drag tail, the drop routing of files, looks, audio-library items
// and transitions with their previews, the open seam between lanes with its insert line, and
// the overlay that draws guides and targets. The view forwards its events and paints the
// layers in its order.

#include "model/rules/TimelineRowSpec.h"
#include "model/timeline/TrackSlot.h"
#include "Tavlen/editor/timelineview/TimelineCanvasItem.h"
#include "Tavlen/editor/timelineview/TimelineInteraction.h"
#include "Tavlen/editor/timelineview/TimelineLibraryDrop.h"
#include "platform/system/Uuid.h"

#include <QPointF>
#include <QSizeF>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class QPainter;

namespace tavlen {

class TimelineViewHost;
class TransitionDropDelegate;
class MediaFileDropDelegate;
struct FilterDropDelegate;
struct FilterDropPlan;
struct MediaFileDropPlan;
struct TimelineDropRouter;

class TimelineDragController {
public:
    // The drop previews and state, defined with the drop side (its helpers name it).
    struct Drops;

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

    // Drops, through the drop router; points are on the content. `entered` answers whether the
    // timeline takes this kind of drag at all (so the view accepts the enter), `moved` the
    // proposal for the point.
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

    // --- Additions ---

    // The drag overlay's second layer (the project's trim guides) and its sixth (the text-row
    // drop indicator) belong to the view: it installs them here and the overlay calls them in
    // their place between its own layers.
    std::function<void(QPainter&, const TimelinePaintContext&)> paintTrimGuides;
    std::function<void(QPainter&, const TimelinePaintContext&)> paintTextRowIndicator;

    // The rows as the drags see them: in display order, and laid out with the open seam's gap.
    std::vector<TimelineRowSpec> rows() const;
    std::vector<TimelineRowLayout> rowLayouts() const;
    // The rows where they are drawn: with the gap as far open as it is shown.
    std::vector<TimelineRowLayout> drawnRowLayouts() const;
    // max(duration × pps + 320, 600), and that plus the drag tail.
    double baseContentWidth() const;
    double contentWidth() const { return baseContentWidth() + state_.dragTailWidth; }

    // The previews the drops show (none while no such drag is over the timeline).
    const std::optional<MediaFileDropPlan>& mediaFileDrop() const;
    const std::optional<FilterDropPlan>& filterDrop() const;
    const std::optional<TimelineLibraryDrop::Preview>& libraryDrop() const;
    TransitionDropDelegate& transitionDelegate();


private:
    void beginDrag(ClipDragSession::Subject subject, const platform::Uuid& id);
    void resolve(ClipDragSession& session) const;
    void dragScrolled();
    void applyVerticalAim(const ClipDragSession& session);
    void openSeamFromDwell(const TimelineSeam& seam);
    void growDragTail(const ClipDragSession& session);
    void resetDragState();
    void setOpenSeam(std::optional<TimelineSeam> seam);
    double scrollX() const;
    double scrollY() const;
    QSizeF viewport() const { return {state_.viewportWidth, state_.viewportHeight}; }

    std::optional<std::pair<double, double>> mainRowBand() const;
    MediaFileDropDelegate fileDelegate();
    FilterDropDelegate filterDelegate();
    TimelineLibraryDrop::Layout libraryLayout();
    // The view values every seam-aware drop reads: the project, zoom, rows, scrolling and dwell.
    template <class Layout>
    void fillSeamLayout(Layout& layout);
    // The drop router of this moment's layout.
    TimelineDropRouter router();

    TimelineViewHost& host_;
    TimelineInteraction& state_;
    std::unique_ptr<Drops> drops_;
};

}  // namespace tavlen
