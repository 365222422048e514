#pragma once
// The column at the left of the timeline rows: one header per row (icon; colour strip, fader
// with level meter and eye for tracks), aligned with the rows as they scroll, the ruler's
// header pinned at the top; dragging a lane header reorders lanes, dragging a track header's
// lower edge resizes the row.

#include "model/rules/LaneReorder.h"
#include "model/rules/RowHeightDrag.h"
#include "model/rules/TimelineRowSpec.h"
#include "Tavlen/editor/timelineview/TimelineInteraction.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVariantAnimation;

namespace tavlen {

class VideoEditProject;
class TimelineHeaderRow;
class TimelineRowHeightHandle;
class LiveAudioTarget;

class TimelineHeaderColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 132;

    TimelineHeaderColumn(VideoEditProject& project, TimelineInteraction& state, QWidget* parent = nullptr);
    ~TimelineHeaderColumn() override;

    // How far a row is drawn moved by the running lane reorder (0 when it takes no part).
    double rowOffset(const std::string& rowID) const;
    // The row a lane reorder drags, or none.
    std::optional<std::string> reorderingRowID() const;
    // The row above which an open seam's gap stands, so the headers leave the same space.
    void setGapRowID(std::optional<std::string> rowID);
    // The gap above `rowID` open by `gap` points, as the timeline draws it while it eases.
    void setGap(std::optional<std::string> rowID, double gap);
    // The view's disappearance ends a running reorder; a row-height drag keeps its base.
    void resetTransientState();

    // The running lane reorder and row-height drag.
    const std::optional<LaneReorderSession>& laneReorder() const { return reorder_; }
    const std::optional<RowHeightDragState>& resizeBase() const { return resizeBase_; }
    void setResizeBase(std::optional<RowHeightDragState> base) { resizeBase_ = std::move(base); }

    // The rows as last read from the project, and the widgets standing for them.
    const std::vector<TimelineRowSpec>& rows() const { return rows_; }
    TimelineHeaderRow* header(const std::string& rowID) const;
    TimelineRowHeightHandle* resizeHandle(const std::string& rowID) const;
    // Where the header of a row stands in the column (y 0 at the top of the visible column).
    double headerTop(const std::string& rowID) const;

    // What the headers hand up.
    void laneDragChanged(const std::string& rowID, double startY, double translation, double pointerY);
    void laneDragEnded(const std::string& rowID);
    LiveAudioTarget& liveAudio() { return *liveAudio_; }

signals:
    // A lane reorder moved rows: the view lays its rows out again.
    void reorderChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    void relayout();
    void applyReorder(LaneReorderSession next);
    void reorderScrolled(const std::string& rowID);
    void animateShifts(const std::vector<double>& to);
    double shownShift(const std::string& rowID) const;

    VideoEditProject& project_;
    TimelineInteraction& state_;
    std::optional<std::string> gapRowID_;
    double gapHeight_ = TimelineSeams::pendingGap;
    std::vector<TimelineRowSpec> rows_;
    std::map<std::string, LaneReorderContext> contexts_;
    std::optional<LaneReorderSession> reorder_;
    std::optional<RowHeightDragState> resizeBase_;

    // The other rows of the dragged row's group glide to their shifts; the dragged row follows
    // the pointer directly.
    std::vector<double> shiftFrom_, shiftTo_, shiftShown_;
    QVariantAnimation* shiftAnimation_ = nullptr;

    QWidget* rowsLayer_ = nullptr;  // the scrolling headers, clipped below the pinned ruler
    std::map<std::string, QPointer<TimelineHeaderRow>> headers_;
    std::map<std::string, QPointer<TimelineRowHeightHandle>> handles_;
    std::unique_ptr<LiveAudioTarget> liveAudio_;
};

}  // namespace tavlen
