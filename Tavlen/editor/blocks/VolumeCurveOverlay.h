#pragma once
// The volume line of a clip laid over the waveform part of its block: the gain over time as a
// line with a round handle on every point of the clip's volume curve. Dragging a handle moves
// that point (up and down only with Shift); dragging the line moves the points on either side,
// or a clip's plain volume; a double click (or Alt-click, where the window manager leaves it)
// on the line adds a point, on a handle removes it; a plain click selects the clip. While a drag runs the engine already hears the
// change and a label shows the dB; the state takes it as one undo step when the drag ends.

#include "model/rules/TimelineTool.h"
#include "model/rules/VolumeCurveDrag.h"
#include "model/timeline/EditClip.h"
#include "Tavlen/editor/timelineview/TimelineCanvasItem.h"

#include <memory>

class QPainterPath;

namespace tavlen {

class TimelineViewHost;

class VolumeCurveOverlay final : public TimelineCanvasItem {
public:
    // `wave` is the block's waveform part on the content; its left edge is the clip's start.
    VolumeCurveOverlay(TimelineViewHost& host, EditClip clip, QRectF wave, TimelineTool tool, int stackOrder);

    QRectF frame() const override;
    int stackOrder() const override { return stackOrder_; }
    void paint(QPainter& painter, const TimelinePaintContext& context) const override;
    std::unique_ptr<TimelineItemLook> itemLook() const override;
    bool contains(QPointF content) const override;
    Qt::CursorShape cursor(const TimelinePointer&) const override { return Qt::SizeVerCursor; }
    QString toolTip(const TimelinePointer&) const override;

    bool press(const TimelinePointer& pointer) override;
    void move(const TimelinePointer& pointer) override;
    void release(const TimelinePointer& pointer) override;
    void cancel() override;
    bool doubleClick(const TimelinePointer& pointer) override;
    void hover(const TimelinePointer& pointer) override;
    void hoverLeave() override;

    // The clip drawn now: the drag's result while a press or drag runs, else the clip.
    const EditClip& drawnClip() const;
    // The live label's rectangle on the content, while a drag runs.
    QRectF labelRect() const;
    QString labelText() const;

private:
    bool active() const;
    QPointF local(QPointF content) const { return content - wave_.topLeft(); }
    VolumeCurveDrag::Session* session() const;
    QPainterPath hitPath() const;
    // Alt-click and double click: remove the point under `at` or add one on the line there.
    void addOrRemovePoint(QPointF at);
    void previewAudio(const EditClip& edited);
    void endSession();

    TimelineViewHost& host_;
    EditClip clip_;
    QRectF wave_;
    TimelineTool tool_;
    int stackOrder_;
    double pps_;
};

}  // namespace tavlen
