#pragma once
// The time ruler at the top of the timeline: labelled major steps with dots between them, a
// press or drag that seeks, "Add Marker Here" in its menu, and the playhead's cap. The view
// places both as items of the ruler row, which it keeps pinned at the top of the visible area.

#include "core/media/ProjectFrameRate.h"
#include "Tavlen/editor/timelineview/TimelineCanvasItem.h"

#include <functional>

class QWidget;

namespace tavlen {

class TimelineRulerItem final : public TimelineCanvasItem {
public:
    struct Callbacks {
        std::function<void(double time, bool ended)> onSeek;  // times are not clamped
        std::function<void()> onAddMarkerHere;
        QWidget* menuParent = nullptr;
    };

    // `frame` is the ruler row on the content (pinned: already moved by the vertical offset).
    TimelineRulerItem(QRectF frame, double pixelsPerSecond, ProjectFrameRate frameRate, Callbacks callbacks);

    QRectF frame() const override { return frame_; }
    void paint(QPainter& painter, const TimelinePaintContext& context) const override;
    bool press(const TimelinePointer& pointer) override;
    void move(const TimelinePointer& pointer) override;
    void release(const TimelinePointer& pointer) override;
    bool contextMenu(const TimelinePointer& pointer) override;

    // The text drawn at a labelled step.
    static QString labelText(double time, ProjectFrameRate frameRate, bool showsFrames);

private:
    double timeAt(const TimelinePointer& pointer) const;

    QRectF frame_;
    double pps_;
    ProjectFrameRate frameRate_;
    Callbacks callbacks_;
};

// The playhead's cap on the ruler: 9 x 14 points centred on the playhead; it takes no pointer,
// so a press on it seeks through the ruler beneath.
class TimelinePlayheadHandleItem final : public TimelineCanvasItem {
public:
    static constexpr int kStackOrder = 1000;
    TimelinePlayheadHandleItem(double rulerTop, double time, double pixelsPerSecond, bool selected);

    QRectF frame() const override;
    int stackOrder() const override { return kStackOrder; }
    void paint(QPainter& painter, const TimelinePaintContext& context) const override;
    bool contains(QPointF) const override { return false; }

private:
    double top_, time_, pps_;
    bool selected_;
};

namespace TimelinePinnedRuler {

inline constexpr double kBackdropExtra = 28;  // the backdrop is the row spacing plus this tall
// The opaque backdrop behind the pinned ruler, from 2 points above the ruler row's top.
void paintBackdrop(QPainter& painter, const QRectF& rulerRow, double rowSpacing, AppTheme theme);

}  // namespace TimelinePinnedRuler

}  // namespace tavlen
