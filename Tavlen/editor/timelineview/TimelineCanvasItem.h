#pragma once
// The timeline's rows are painted, not built of widgets: a one-hour timeline at the top zoom
// is wider than any widget may be, and thousands of clips would be thousands of widgets. Each
// block, mask, strip or handle is a small value made on demand for the visible range; the
// view paints the ones it is given and routes the pointer to the topmost one under it. Items
// are rebuilt freely, so nothing that must outlive a paint lives in them: a pressed item is
// kept by the view until the release, and per-item hover and gesture flags live in the host
// (TimelineViewHost::blockState).

#include "platform/system/Uuid.h"

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <Qt>

#include <memory>
#include <utility>

class QPainter;

namespace tavlen {

enum class AppTheme;

struct TimelinePaintContext {
    double pps = 100;        // the project's pixelsPerSecond
    QRectF exposed;          // content rectangle being redrawn
    AppTheme theme{};        // the colour theme
    double devicePixelRatio = 1;
};

// One pointer event, in the coordinate spaces the items measure in.
struct TimelinePointer {
    QPointF content;   // on the timeline content (time 0 at x = 0, rows from y = 2)
    QPointF scroll;    // in the visible area ("timelineScroll": content minus the scroll offset)
    QPoint global;     // screen position, for popups and menus
    Qt::MouseButton button = Qt::NoButton;
    Qt::KeyboardModifiers modifiers;
};

// Everything an item's paint() reads besides its frame and the paint context's zoom, theme
// and pixel ratio: the view keeps an image of each item that has one, and draws that image
// again while the item comes back with an equal look. `id` and `part` tell which item it is
// across repaints (with the item's type), so a changed look replaces the old image.
class TimelineItemLook {
public:
    TimelineItemLook(platform::Uuid itemID, int itemPart) : id(itemID), part(itemPart) {}
    virtual ~TimelineItemLook() = default;
    virtual bool sameAs(const TimelineItemLook& other) const = 0;

    platform::Uuid id;
    int part = 0;
};

template <class T>
class TimelineItemLookOf final : public TimelineItemLook {
public:
    TimelineItemLookOf(platform::Uuid itemID, int itemPart, T shown) : TimelineItemLook(itemID, itemPart), value(std::move(shown)) {}
    bool sameAs(const TimelineItemLook& other) const override {
        const auto* o = dynamic_cast<const TimelineItemLookOf*>(&other);
        return o && o->value == value;
    }
    T value;
};

template <class T>
std::unique_ptr<TimelineItemLook> makeItemLook(const platform::Uuid& id, T value, int part = 0) {
    return std::make_unique<TimelineItemLookOf<T>>(id, part, std::move(value));
}

class TimelineCanvasItem {
public:
    virtual ~TimelineCanvasItem() = default;

    // Content coordinates; hit-testing never goes outside it, nor painting unless the drawn
    // frame says otherwise.
    virtual QRectF frame() const = 0;
    // Where paint() draws, when for a moment that is not the frame (a block gliding to the
    // place an edit gave it): painting stays inside this one, the pointer inside frame().
    virtual QRectF drawnFrame() const { return frame(); }
    // Higher draws over lower and is hit first, within one row.
    virtual int stackOrder() const { return 0; }
    virtual void paint(QPainter& painter, const TimelinePaintContext& context) const = 0;
    // What paint() shows (see TimelineItemLook), or null for an item painted afresh on every
    // frame. An item that answers one paints the same pixels for an equal look, frame and
    // context, whatever part of it is exposed, and nothing beyond a few points off its frame.
    virtual std::unique_ptr<TimelineItemLook> itemLook() const { return nullptr; }
    // Whether the point (content coordinates) belongs to the item; items that take no
    // pointer (dimmed hidden tracks) answer false.
    virtual bool contains(QPointF content) const { return frame().contains(content); }

    virtual Qt::CursorShape cursor(const TimelinePointer&) const { return Qt::ArrowCursor; }
    virtual QString toolTip(const TimelinePointer&) const { return {}; }

    // True when the item takes the press; it then gets every move and the release (or a
    // cancel when the view resets mid-gesture), even outside its frame.
    virtual bool press(const TimelinePointer&) { return false; }
    virtual void move(const TimelinePointer&) {}
    virtual void release(const TimelinePointer&) {}
    virtual void cancel() {}
    virtual bool doubleClick(const TimelinePointer&) { return false; }
    // Hover moves while no button is down; leave when the pointer goes to another item.
    virtual void hover(const TimelinePointer&) {}
    virtual void hoverLeave() {}
    // True when the item showed its own menu (right button or the menu key).
    virtual bool contextMenu(const TimelinePointer&) { return false; }
};

}  // namespace tavlen
