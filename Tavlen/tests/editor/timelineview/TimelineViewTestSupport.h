/*
 * Gives tests a timeline whose clips are easy to find and to press, and the mouse events to do it
 * with. As the view builds its rows, it adds one coloured item for each clip in range, and a
 * pressed item writes its clip's id into the view's list. The mouse helpers deliver their events
 * before they return, so a test can read that list straight after a click.
 */
#pragma once
// A timeline view on a real project, with plain rectangles for the clips: the clip blocks are
// built elsewhere, and these tests are about the view around them (scrolling, zooming, the
// pinned ruler, clicks on empty space).

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineCanvasArea.h"
#include "Tavlen/editor/timelineview/VideoEditTimelineView.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace tavlen::testing {

inline const QColor kBlockColour(200, 40, 160);

// One clip as a filled rectangle that takes presses.
class PlainClipItem final : public TimelineCanvasItem {
public:
    // `pressed` is not owned and must outlive the item. It may be null, and then presses are taken
    // but not recorded.
    PlainClipItem(QRectF frame, platform::Uuid id, std::vector<platform::Uuid>* pressed)
        : frame_(frame), id_(id), pressed_(pressed) {}
    QRectF frame() const override { return frame_; }
    int stackOrder() const override { return 1; }
    void paint(QPainter& p, const TimelinePaintContext& context) const override {
        // Only the exposed part is filled, with 2 points to spare on each side so that the cut
        // edges fall out of view. A frame from 0 to 10000 with 400 to 424 exposed is filled from
        // 398 to 426.
        const QRectF r = frame_.intersected(context.exposed.adjusted(-2, 0, 2, 0));
        if (!r.isEmpty()) p.fillRect(r, kBlockColour);
    }
    bool press(const TimelinePointer&) override {
        if (pressed_) pressed_->push_back(id_);
        return true;
    }

private:
    QRectF frame_;
    platform::Uuid id_;
    std::vector<platform::Uuid>* pressed_;
};

class PlainBlocksTimelineView final : public VideoEditTimelineView {
public:
    using VideoEditTimelineView::VideoEditTimelineView;
    std::vector<platform::Uuid> pressed;
    // Only ever counts up, also when the same clips are built again, so compare the values before
    // and after a step.
    int builtItems = 0;

    void appendRowItems(const TimelineRowSpec& row, const TimelineRowRange& range, TimelineItems& items) override {
        // The base class adds its own items for the row first, and the blocks follow them in the
        // list.
        VideoEditTimelineView::appendRowItems(row, range, items);
        if (!row.slot) return;
        const double pps = project().pixelsPerSecond();
        for (const EditClip& c : project().state().clips(*row.slot)) {
            // A clip that only touches the range is kept: one that ends exactly at t0 is still
            // built. At 80 points per second a clip from 1.5 s lasting 3 s gets a frame at x 120,
            // 240 wide.
            if (c.timelineEnd() < range.t0 || c.timelineStart > range.t1) continue;
            const QRectF frame(c.timelineStart * pps, range.row.minY, c.timelineDuration() * pps,
                               range.row.maxY - range.row.minY);
            items.push_back(std::make_unique<PlainClipItem>(frame, c.id, &pressed));
            ++builtItems;
        }
    }
};

inline EditClip plainClip(double start, double length) {
    EditClip c;
    c.sourceURL = "/tmp/orvik-timeline-view-missing.mp4";
    c.sourceDuration = length;
    c.timelineStart = start;
    return c;
}

inline void sendMouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button,
                      Qt::KeyboardModifiers modifiers = {}) {
    // Qt reports the buttons held after the event, so a release no longer includes the button that
    // was let go.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, target->mapToGlobal(at), button, type == QEvent::MouseMove ? buttons : buttons, modifiers);
    QCoreApplication::sendEvent(target, &e);
}

inline void click(QWidget* target, QPointF at, Qt::KeyboardModifiers modifiers = {}) {
    sendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    sendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, modifiers);
}

// Eight even moves, so a drag of 80 points goes by tens. The last move is already at `to`, and the
// release adds no distance.
inline void drag(QWidget* target, QPointF from, QPointF to) {
    sendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= 8; ++i) {
        const QPointF p = from + (to - from) * (i / 8.0);
        // Built here and not through sendMouse because no button causes a move: the button is
        // NoButton, while the left one is reported as held.
        QMouseEvent e(QEvent::MouseMove, p, target->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &e);
    }
    sendMouse(target, QEvent::MouseButtonRelease, to, Qt::LeftButton);
}

}  // namespace tavlen::testing
