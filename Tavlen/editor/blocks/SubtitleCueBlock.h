#pragma once
// One subtitle cue drawn as a thin tinted bar across its time range, with the selection
// border, a badge when the cue is hidden, two trim handles, the context menu and its plain
// text as the tooltip. A double click opens the row's inline editor (through the host).

#include "Tavlen/editor/blocks/ItemBlockGesture.h"
#include "Tavlen/editor/timelineview/TimelineCanvasItem.h"
#include "core/subtitles/SubtitleCue.h"
#include "core/tracks/SubtitleTrack.h"

#include <QRectF>

namespace tavlen {

class TimelineViewHost;

struct SubtitleCueBlockModel {
    SubtitleCue cue;
    SubtitleTrack track = SubtitleTrack::original;
    bool isHidden = false;     // the cue's own hidden mark
    bool highlighted = false;  // the marquee's verdict, else the selection
    bool canTrim = true;
    bool rowHidden = false;    // the whole track hidden: drawn faint, deaf to the pointer
    double offset = 0;
    bool hasOffset = false;

    friend bool operator==(const SubtitleCueBlockModel&, const SubtitleCueBlockModel&) = default;
};

class SubtitleCueBlock : public TimelineCanvasItem {
public:
    SubtitleCueBlock(TimelineViewHost& host, SubtitleCueBlockModel model, double pps, double rowTop);

    const SubtitleCueBlockModel& model() const { return model_; }
    QRectF handleRect(bool leading) const;

    QRectF frame() const override { return frame_; }
    int stackOrder() const override { return model_.hasOffset ? 10 : 0; }
    void paint(QPainter& painter, const TimelinePaintContext& context) const override;
    std::unique_ptr<TimelineItemLook> itemLook() const override;
    bool contains(QPointF content) const override;
    Qt::CursorShape cursor(const TimelinePointer& pointer) const override;
    QString toolTip(const TimelinePointer& pointer) const override;

    bool press(const TimelinePointer& pointer) override;
    void move(const TimelinePointer& pointer) override;
    void release(const TimelinePointer& pointer) override;
    void cancel() override;
    bool doubleClick(const TimelinePointer& pointer) override;
    bool contextMenu(const TimelinePointer& pointer) override;

private:
    bool showsHandles() const;
    ItemBlockGesture::Zone zoneAt(QPointF content) const;

    TimelineViewHost& host_;
    SubtitleCueBlockModel model_;
    double pps_;
    QRectF frame_;
    ItemBlockGesture gesture_;
};

}  // namespace tavlen
