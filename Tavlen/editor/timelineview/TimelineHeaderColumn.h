#pragma once
// The column at the left of the timeline rows: one header per row (icon, name, hide, mute,
// fader and level meter for tracks), aligned with the rows as they scroll; dragging a header
// reorders lanes, dragging its lower edge resizes the row.

#include "Tavlen/editor/timelineview/TimelineInteraction.h"

#include <QWidget>

#include <optional>
#include <string>

namespace tavlen {

class VideoEditProject;

class TimelineHeaderColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 150;

    TimelineHeaderColumn(VideoEditProject& project, TimelineInteraction& state, QWidget* parent = nullptr);
    ~TimelineHeaderColumn() override;

    // How far a row is drawn moved by the running lane reorder (0 when it takes no part).
    double rowOffset(const std::string& rowID) const;
    // The row a lane reorder drags, or none.
    std::optional<std::string> reorderingRowID() const;
    // The row above which an open seam's gap stands, so the headers leave the same space.
    void setGapRowID(std::optional<std::string> rowID);
    // The view's disappearance ends a running reorder; a row-height drag keeps its base.
    void resetTransientState();

signals:
    // A lane reorder moved rows: the view lays its rows out again.
    void reorderChanged();

private:
    VideoEditProject& project_;
    TimelineInteraction& state_;
    std::optional<std::string> gapRowID_;
};

}  // namespace tavlen
