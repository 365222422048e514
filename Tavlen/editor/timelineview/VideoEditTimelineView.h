#pragma once
// The timeline editor of one project: the empty-state placeholder while the timeline is empty,
// else the header column, a divider and the scroll area whose viewport paints the rows. The view
// owns the transient interaction state its pieces share (drag box, open seam, scroll geometry,
// autoscroller, marker peek, …), implements what the painted items ask of it and places the drag
// controller's layers over its rows. It reads and changes the project only through the project
// and its playback clock.

#include "Tavlen/editor/blocks/TimelineRowBuilders.h"
#include "Tavlen/editor/timelineview/TimelineInteraction.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;

namespace tavlen {

class ClipBlockMotion;
class PlayerClock;
class TimelineCanvasArea;
class TimelineDragController;
class TimelineEmptyState;
class TimelineHeaderColumn;
class TimelinePlayheadFollow;
class TimelineZoomController;
class VideoEditProject;

// The rows as laid out now, computed once per change of the project or of the interaction.
struct TimelineViewLayout {
    std::vector<TimelineRowSpec> rows;
    std::vector<TimelineRowLayout> layouts;  // with the open seam's gap
    TimelineGapPlacement gap;
    double duration = 0;
    double contentWidth = 600;  // with the drag tail
    double contentHeight = 0;
};

class VideoEditTimelineView : public QWidget, public TimelineViewHost {
    Q_OBJECT
public:
    static constexpr double kRowSpacing = 5;

    VideoEditTimelineView(VideoEditProject& project, PlayerClock& clock, QWidget* parent = nullptr);
    ~VideoEditTimelineView() override;

    // TimelineViewHost.
    VideoEditProject& project() override { return project_; }
    PlayerClock& clock() override { return clock_; }
    TimelineDragBox& dragBox() override { return interaction_.dragBox; }
    std::optional<double> dragOffset(const platform::Uuid& id) const override;
    const TimelineMarquee::Hit* marqueeHit() const override;
    bool isDragMember(const platform::Uuid& id) const override;
    void beginClipDrag(const platform::Uuid& clipID, TrackSlot slot) override;
    void beginShapeDrag(const platform::Uuid& id) override;
    void beginTextDrag(const platform::Uuid& id) override;
    void beginFilterDrag(const platform::Uuid& id) override;
    void beginCueDrag(const platform::Uuid& id) override;
    void itemDragChanged(QSizeF translation, QPointF pointer) override;
    void itemDragEnded() override;
    void peekMarker(std::optional<double> time) override;
    std::optional<TimelineEditingCue> editingCue() const override { return interaction_.editingCue; }
    void setEditingCue(std::optional<TimelineEditingCue> cue) override;
    TimelineBlockState& blockState(const platform::Uuid& id) override { return blockStates_[id]; }
    const ClipBlockMotion* clipMotion() const override { return motion_; }
    void update(const QRectF& content = {}) override;
    QWidget* widget() override { return this; }
    QPoint globalPoint(QPointF content) const override;
    std::optional<TransitionDropPreview> transitionDrop() const override { return interaction_.transitionDrop; }

    // The pieces.
    TimelineInteraction& interaction() { return interaction_; }
    TimelineDragController& dragController() { return *dragController_; }
    TimelineHeaderColumn* headerColumn() const { return header_; }
    TimelineEmptyState* emptyState() const { return empty_; }
    TimelineCanvasArea* scrollArea() const { return area_; }
    TimelineZoomController& zoomController() { return *zoom_; }
    ClipBlockMotion& clipBlockMotion() { return *motion_; }
    bool showsEmptyState() const;

    const TimelineViewLayout& layout() const;
    // max(duration x pps + 320, 600) plus the drag tail.
    double contentWidth() const { return layout().contentWidth; }
    // How far the running lane reorder moves a row, and whether it is the dragged one.
    double rowOffset(const std::string& rowID) const;
    bool isReorderedRow(const std::string& rowID) const;

    // The view's own gestures: a click on the content that no item took (content point), the
    // hover preview (none when the pointer left) and the reset when the view goes away.
    void backgroundTap(QPointF content);
    void hoverChanged(std::optional<QPointF> content);
    void resetTransientState();
    // The ruler's seek (times as the ruler reports them) and its "Add Marker Here".
    void seekFromRuler(bool exact, double time);
    void addMarkerHere();
    // The rows' "Paste": the clipboard's items at the context click; beeps when nothing landed.
    bool pasteAtPointer();
    void showPasteMenu(QPoint global);

    // The items of one visible row, as its kind says: clip blocks and, on the main track, the
    // transitions; looks, shapes, texts and cues through their row builders.
    virtual void appendRowItems(const TimelineRowSpec& row, const TimelineRowRange& range, TimelineItems& items);

signals:
    // The layout changed (rows, heights, zoom, duration, seam or reorder).
    void layoutChanged();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void invalidate();
    void relayoutRows();
    void refreshMode();
    void repaintPlayhead(double oldTime, double newTime);

    VideoEditProject& project_;
    PlayerClock& clock_;
    TimelineInteraction interaction_;
    std::unique_ptr<TimelineDragController> dragController_;
    std::map<platform::Uuid, TimelineBlockState> blockStates_;
    ClipBlockMotion* motion_ = nullptr;
    mutable std::optional<TimelineViewLayout> layout_;
    QStackedLayout* stack_ = nullptr;
    TimelineEmptyState* empty_ = nullptr;
    QWidget* rowsPane_ = nullptr;
    TimelineHeaderColumn* header_ = nullptr;
    TimelineCanvasArea* area_ = nullptr;
    TimelineZoomController* zoom_ = nullptr;
    TimelinePlayheadFollow* follow_ = nullptr;
    double shownPlayhead_ = 0;
    std::optional<double> shownPeek_;
};

}  // namespace tavlen
