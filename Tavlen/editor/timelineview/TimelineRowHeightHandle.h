#pragma once
// The thin strip along a track header's lower edge that resizes the row: the row-resize
// pointer, its help, and a drag that sets the row's stored height from the height it had when
// the drag began plus the whole movement (no undo step).

#include "model/rules/RowHeightRules.h"

#include <QWidget>

#include <optional>

namespace tavlen {

class TimelineHeaderColumn;
class VideoEditProject;

class TimelineRowHeightHandle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 8;

    TimelineRowHeightHandle(TimelineHeaderColumn& column, VideoEditProject& project, QWidget* parent);
    void setRow(TrackRowKind kind, TimelineRowHeightKey key);
    TrackRowKind kind() const { return kind_; }
    const TimelineRowHeightKey& key() const { return key_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TimelineHeaderColumn& column_;
    VideoEditProject& project_;
    TrackRowKind kind_ = TrackRowKind::video;
    TimelineRowHeightKey key_;
    std::optional<double> pressGlobalY_;
    bool active_ = false;
};

}  // namespace tavlen
