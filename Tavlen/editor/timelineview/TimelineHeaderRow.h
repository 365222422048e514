#pragma once
// One header of the track header column: the row's colour strip, icon, fader with its meter
// and eye button, painted level with its row. A tap selects the row's items; a drag of a lane
// header hands its movement to the column, which runs the lane reorder.

#include "model/rules/LaneReorder.h"
#include "model/rules/TimelineRowSpec.h"

#include <QAbstractButton>
#include <QPointF>
#include <QWidget>

#include <optional>

namespace tavlen {

class TimelineHeaderColumn;
class TrackFaderView;
class InstantHelpModifier;
class VideoEditProject;

// The eye that hides or shows a track or a subtitle row.
class TimelineHeaderEyeButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TimelineHeaderEyeButton(QWidget* parent);
    void setRowHidden(bool hidden);
    bool rowHidden() const { return hidden_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool hidden_ = false;
};

class TimelineHeaderRow : public QWidget {
    Q_OBJECT
public:
    TimelineHeaderRow(TimelineHeaderColumn& column, VideoEditProject& project, QWidget* parent);

    // A fresh row spec and reorder context for the same row id.
    void setRow(const TimelineRowSpec& row, std::optional<LaneReorderContext> lane);
    const TimelineRowSpec& row() const { return row_; }
    const std::optional<LaneReorderContext>& lane() const { return lane_; }
    TrackFaderView* fader() const { return fader_; }
    TimelineHeaderEyeButton* eye() const { return eye_; }
    // Where the row's icon is drawn.
    QRectF iconRect() const;
    // Follows the project's volumes and the running reorder.
    void refresh();

    // Selects every item of the row (none for the ruler or a hidden track).
    void selectRow(bool extending);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeItems();
    void updateCursor();
    bool isDragged() const;
    void eyeClicked();

    TimelineHeaderColumn& column_;
    VideoEditProject& project_;
    TimelineRowSpec row_;
    std::optional<LaneReorderContext> lane_;
    TrackFaderView* fader_ = nullptr;
    TimelineHeaderEyeButton* eye_ = nullptr;
    InstantHelpModifier* laneHelp_ = nullptr;

    // The press of a gesture on the header itself: global pointer and column y where it began.
    std::optional<QPointF> pressGlobal_;
    double pressColumnY_ = 0;
    bool dragging_ = false;
};

}  // namespace tavlen
