#pragma once
// The scroll area of the timeline rows. Its viewport paints only the rows and the time range in
// view, made of painted items built for that range; the scroll bars carry the offset (the scroll
// geometry reads it), their ranges come from the content size. It routes the pointer to the
// topmost item under it, keeps a pressed item until its release, and runs the view's own
// gestures on empty space: the click that seeks, the marquee, the hover preview, wheel and pinch
// zoom, the "Paste" menu, and drops handed to the drag controller.

#include "Tavlen/editor/blocks/TimelineRowBuilders.h"
#include "Tavlen/editor/timelineview/TimelineCanvasItem.h"

#include <QAbstractScrollArea>

#include <memory>
#include <optional>
#include <vector>

namespace tavlen {

class TimelineItemImageCache;
struct TooltipAnchorBox;
class TimelineMarqueeGesture;
class TimelinePinchZoom;
class VideoEditTimelineView;

class TimelineCanvasArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Rows stack in layers: the ruler row above everything, the row a lane reorder drags above
    // its neighbours.
    enum Layer { rowsLayer = 0, reorderLayer = 1, rulerLayer = 50 };

    struct Entry {
        int layer = rowsLayer;
        int order = 0;  // the item's stackOrder(), asked once
        std::unique_ptr<TimelineCanvasItem> item;
    };

    explicit TimelineCanvasArea(VideoEditTimelineView& view);
    ~TimelineCanvasArea() override;

    QPointF offset() const;
    // The content rectangle in view.
    QRectF visibleContent() const;
    // Sets the scroll bars' ranges from the content size and the viewport.
    void updateRanges();

    // The items meeting a content rectangle, back to front.
    std::vector<Entry> items(const QRectF& content) const;
    // The topmost item under a viewport point that takes the pointer (contains()), or null.
    std::unique_ptr<TimelineCanvasItem> itemAt(QPointF viewportPoint) const;
    // Every item under the point, the topmost first.
    std::vector<std::unique_ptr<TimelineCanvasItem>> itemsAt(QPointF viewportPoint) const;
    // Paints the part `rect` of the viewport; the paint event and the drawing benchmark use it.
    void paintViewport(QPainter& painter, const QRect& rect) const;
    // The images the viewport draws its items from.
    TimelineItemImageCache& itemImages() const { return *images_; }

    TimelinePointer pointerAt(QPointF viewportPoint, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) const;
    // Ends a gesture in progress (the pressed item is cancelled, the marquee dropped).
    void cancelGestures();
    bool hasPressedItem() const { return pressed_ != nullptr; }

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void press(QPointF viewportPoint, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void hoverAt(QPointF viewportPoint, Qt::KeyboardModifiers modifiers);
    // The content moved under a still pointer (a scroll, a zoom): the hover, its line and the
    // preview's frame follow the time now under it.
    void refreshHover();
    void leave();
    // Shows the hovered item's help at once as the pointer comes onto it; hides it off every item.
    void showItemTip(const TimelineCanvasItem* item, const TimelinePointer& pointer, bool entered);
    void hideItemTip();
    void updateMarquee();
    // Whether a viewport point lies over a row other than the ruler (the rows that have "Paste").
    bool isOverItemRow(QPointF viewportPoint) const;

    VideoEditTimelineView& view_;
    std::unique_ptr<TimelineMarqueeGesture> marquee_;
    std::unique_ptr<TimelinePinchZoom> pinch_;
    std::unique_ptr<TimelineItemImageCache> images_;
    std::unique_ptr<TimelineCanvasItem> pressed_;
    std::unique_ptr<TimelineCanvasItem> hovered_;
    // The instant tooltip of the hovered item, hung under the item's rectangle in the viewport.
    std::shared_ptr<TooltipAnchorBox> tipAnchor_;
    QString tipText_;
    std::optional<QPointF> backgroundPress_;  // viewport point of a press no item took
    std::optional<QPointF> hoverPoint_;       // viewport point of the hovering pointer
    bool backgroundMoved_ = false;
};

}  // namespace tavlen
