#pragma once
// One look, shape or text overlay drawn as a small block in its row: its symbol and label,
// the highlight outline, the trim handles, a click to select and seek, a drag to move (through
// the timeline view), edge drags to trim and the context menu. The marker strip is laid over
// it by the row as sibling items.

#include "Tavlen/editor/blocks/ItemBlockGesture.h"
#include "model/rules/ItemBlockRules.h"
#include "Tavlen/editor/timelineview/TimelineCanvasItem.h"
#include "core/subtitles/SubtitleColor.h"
#include "platform/system/Uuid.h"

#include <QRectF>
#include <QString>

#include <string>

namespace tavlen {

class TimelineViewHost;

struct OverlayItemBlockModel {
    ItemBlockRules::ItemKind kind = ItemBlockRules::ItemKind::text;
    platform::Uuid id;
    double start = 0;
    double duration = 0;
    bool isHidden = false;
    QString label;
    std::string symbol;
    ShapeKind shapeKind = ShapeKind::rectangle;  // shapes: the fill follows the kind and colour
    SubtitleColor shapeColor;
    bool isRollingNumber = false;

    // Per view state, read from the host when the item is made.
    bool highlighted = false;  // the marquee's verdict, else the selection
    bool canTrim = true;
    double offset = 0;  // seconds moved with a running drag
    bool hasOffset = false;
    bool markerHovered = false;

    friend bool operator==(const OverlayItemBlockModel&, const OverlayItemBlockModel&) = default;
};

class OverlayItemBlock : public TimelineCanvasItem {
public:
    OverlayItemBlock(TimelineViewHost& host, OverlayItemBlockModel model, double pps, double rowTop);

    const OverlayItemBlockModel& model() const { return model_; }
    // The block's own rectangle and those of its trim handles (empty without handles).
    QRectF handleRect(bool leading) const;

    QRectF frame() const override { return frame_; }
    int stackOrder() const override;
    void paint(QPainter& painter, const TimelinePaintContext& context) const override;
    std::unique_ptr<TimelineItemLook> itemLook() const override;
    Qt::CursorShape cursor(const TimelinePointer& pointer) const override;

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
    OverlayItemBlockModel model_;
    double pps_;
    QRectF frame_;
    ItemBlockGesture gesture_;
};

}  // namespace tavlen
