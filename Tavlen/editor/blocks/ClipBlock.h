#pragma once
// The block of one media clip in a track row of the timeline: a painted item that shows the
// clip's extent, label and badges, thumbnails or waveform, selection ring, keyframe diamonds
// and trim handles, and turns the pointer into selection, seeking, splitting, trims, move
// drags and the clip's context menu. It decides nothing about where a moved or trimmed clip
// lands: the host and the project do.

#include "model/rules/TimelineTool.h"
#include "model/timeline/EditClip.h"
#include "core/media/ProjectFrameRate.h"
#include "model/timeline/TrackSlot.h"
#include "Tavlen/editor/timelineview/TimelineCanvasItem.h"

#include <QRectF>

#include <memory>
#include <optional>

class QMenu;
class QWidget;

namespace tavlen {

class TimelineViewHost;
class VideoEditProject;

// What every block of one row shares, computed once per row.
struct ClipBlockContext {
    int colorIndex = 0;
    double trackGain = 1;
    TimelineTool activeTool = TimelineTool::select;
    ProjectFrameRate frameRate = ProjectFrameRate::fps24;

    static ClipBlockContext make(TrackSlot slot, const VideoEditProject& project);
    friend bool operator==(const ClipBlockContext&, const ClipBlockContext&) = default;
};

class ClipBlock : public TimelineCanvasItem {
public:
    // `band` is the row's band on the content (its top and height).
    ClipBlock(TimelineViewHost& host, EditClip clip, TrackSlot slot, double bandTop, double height,
              const ClipBlockContext& context);

    // The block at its clip's own start (and the running drag's offset): where it takes the
    // pointer and where the marker pins and the volume line over it lie, even mid-glide.
    QRectF frame() const override;
    // Where the block is drawn: after an edit moved the clip it may still be gliding there.
    QRectF drawnFrame() const override;
    int stackOrder() const override;
    void paint(QPainter& painter, const TimelinePaintContext& context) const override;
    std::unique_ptr<TimelineItemLook> itemLook() const override;

    Qt::CursorShape cursor(const TimelinePointer& pointer) const override;
    QString toolTip(const TimelinePointer& pointer) const override;

    bool press(const TimelinePointer& pointer) override;
    void move(const TimelinePointer& pointer) override;
    void release(const TimelinePointer& pointer) override;
    void cancel() override;
    bool contextMenu(const TimelinePointer& pointer) override;

    // The clip's context menu as it would open now (its actions run on this block's clip).
    std::unique_ptr<QMenu> makeContextMenu(QWidget* parent);

    const EditClip& clip() const { return clip_; }
    bool isHighlighted() const;
    // The part of the block that shows the waveform (content coordinates), where the volume
    // curve lies over it; empty when the block shows none.
    QRectF waveRect() const;
    // The leading and trailing trim handles (content coordinates); empty without handles.
    QRectF handleRect(bool leading) const;

private:
    enum class Gesture { none, body, trimLeading, trimTrailing };

    double pps() const;
    double width() const;
    QRectF frameAt(double start) const;
    QRectF waveRectIn(QRectF block) const;
    QRectF handleRectIn(QRectF block, bool leading) const;
    void tap(const TimelinePointer& pointer);
    void endGesture(bool cancelled);
    void paintBody(QPainter& painter, const TimelinePaintContext& context, QRectF visible) const;
    void paintLabel(QPainter& painter, const TimelinePaintContext& context, QRectF block) const;

    TimelineViewHost& host_;
    EditClip clip_;
    TrackSlot slot_;
    double top_ = 0;
    double height_ = 0;
    ClipBlockContext context_;
    bool isSelected_ = false;
    std::optional<double> dragOffset_;
    double shownStart_ = 0;  // the timeline time of the drawn leading edge

    // The running gesture (the view keeps a pressed item until its release).
    Gesture gesture_ = Gesture::none;
    TimelinePointer pressed_;
    bool started_ = false;
};

}  // namespace tavlen
