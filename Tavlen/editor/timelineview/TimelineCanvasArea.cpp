/*
 * Builds short-lived painted items from the view's layout for whatever rectangle is asked for, and
 * uses that one builder for both drawing and hit testing, so what is seen and what is hit come
 * from the same items. Items live for a single event, except the pressed and the hovered one,
 * which are kept as members between events. Pointer events arrive in viewport points and gain the
 * scroll offset to become content points. A press goes to the topmost item first and becomes a
 * background press, which may grow into a marquee, when that item declines it. Scrolling feeds
 * back into the marquee and the hover, since content moves under a still pointer.
 */
#include "Tavlen/editor/timelineview/TimelineCanvasArea.h"
#include "Tavlen/media/formatting/MediaFormatters.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/rules/TimelineViewRules.h"
#include "Tavlen/editor/timelineview/TimelineAlignmentGuides.h"
#include "Tavlen/editor/timelineview/TimelineDragController.h"
#include "Tavlen/editor/timelineview/TimelineItemImageCache.h"
#include "Tavlen/editor/timelineview/TimelineMarqueeGesture.h"
#include "Tavlen/editor/timelineview/TimelinePinchZoom.h"
#include "Tavlen/editor/timelineview/TimelinePlayheadLines.h"
#include "Tavlen/editor/timelineview/TimelinePointerHit.h"
#include "Tavlen/editor/timelineview/TimelineRowBar.h"
#include "Tavlen/editor/timelineview/TimelineRuler.h"
#include "Tavlen/editor/timelineview/TimelineZoomController.h"
#include "Tavlen/editor/timelineview/VideoEditTimelineView.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/tooltips/InstantTooltipController.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tavlen {

namespace {

// Backgrounds and backdrops are drawn by the view under a row's items and take no pointer.
class TrackRowBackground final : public TimelineCanvasItem {
public:
    explicit TrackRowBackground(QRectF frame) : frame_(frame) {}
    QRectF frame() const override { return frame_; }
    // The lowest possible order puts the background behind the items of its layer once items() has
    // sorted them.
    int stackOrder() const override { return INT_MIN; }
    bool contains(QPointF) const override { return false; }
    void paint(QPainter& painter, const TimelinePaintContext& context) const override {
        // Only the part in view is drawn, with a few points more so the far corners stay out of
        // sight: a timeline may be wider than the painter's fixed-point range.
        const double left = std::max(frame_.left(), context.exposed.left() - 8);
        // With 1000 to 1200 exposed on a row from 0 to 50000, the fill runs from 992 to 1208, so
        // its cut ends fall outside the exposed part.
        const double right = std::min(frame_.right(), context.exposed.right() + 8);
        if (right <= left) return;
        TimelineRowBar::fill(painter, QRectF(left, frame_.top(), right - left, frame_.height()), 4, context.exposed,
                             AppThemes::quaternaryFill(context.theme, 0.35), painter.opacity());
    }

private:
    QRectF frame_;
};

class RulerBackdrop final : public TimelineCanvasItem {
public:
    // Takes the ruler row's rectangle, already moved to its pinned place; frame() derives the
    // larger painted area from it.
    explicit RulerBackdrop(QRectF row) : row_(row) {}
    QRectF frame() const override {
        return QRectF(row_.left(), row_.top() - 2, row_.width(), VideoEditTimelineView::kRowSpacing +
                                                                     TimelinePinnedRuler::kBackdropExtra);
    }
    int stackOrder() const override { return INT_MIN; }
    bool contains(QPointF) const override { return false; }
    void paint(QPainter& painter, const TimelinePaintContext& context) const override {
        // The intersection only narrows the backdrop sideways; the painter still gets the row's
        // full top and height, so a partial repaint draws the same vertical shape as a full one.
        const QRectF band = frame().intersected(context.exposed.adjusted(-1, 0, 1, 0));
        if (band.isEmpty()) return;
        TimelinePinnedRuler::paintBackdrop(painter, QRectF(band.left(), row_.top(), band.width(), row_.height()),
                                           VideoEditTimelineView::kRowSpacing, context.theme);
    }

private:
    QRectF row_;
};

// Both ends are inclusive: a row from 40 to 80 still meets a rectangle that starts at 80.
bool rowMeets(double minY, double maxY, const QRectF& r) { return maxY >= r.top() && minY <= r.bottom(); }

}  // namespace

TimelineCanvasArea::TimelineCanvasArea(VideoEditTimelineView& view)
    : QAbstractScrollArea(&view),
      view_(view),
      images_(std::make_unique<TimelineItemImageCache>()),
      tipAnchor_(std::make_shared<TooltipAnchorBox>()) {
    tipAnchor_->view = viewport();
    setObjectName("timelineScrollArea");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, Qt sends moves only while a button is held, and hover, cursor and tooltips
    // would not follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    // Qt no longer clears the viewport before a paint, so paintViewport() has to fill the whole
    // dirty rectangle itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);

    // The callbacks below capture the project itself, not a local copy, and read it when called.
    // The project must therefore outlive the marquee and the pinch handler, which keep these
    // callbacks.
    VideoEditProject& project = view_.project();
    TimelineMarqueeGesture::Source source;
    source.rows = [this] {
        const TimelineViewLayout& l = view_.layout();
        return TimelineMarquee::rows(view_.project().state(), l.layouts);
    };
    source.pixelsPerSecond = [&project] { return project.pixelsPerSecond(); };
    source.selection = [&project] { return project.selection(); };
    source.setSelection = [&project](const EditSelection& s) { project.setSelection(s); };
    source.splitToolActive = [&project] { return project.activeTool() == TimelineTool::split; };
    source.endPeek = [this] { view_.clock().endPeek(); };
    // The marquee keeps a pointer to the view's scroll geometry, the same object that showEvent()
    // attaches and hideEvent() detaches.
    marquee_ = std::make_unique<TimelineMarqueeGesture>(std::move(source), &view_.interaction().scrollGeometry);

    TimelinePinchZoom::Source pinch;
    pinch.pixelsPerSecond = [&project] { return project.pixelsPerSecond(); };
    pinch.scrollOffset = [this] { return offset(); };
    pinch.isInsideVisibleArea = [this](QPointF p) { return QRectF(viewport()->rect()).contains(p); };
    pinch_ = std::make_unique<TimelinePinchZoom>(view_.zoomController(), std::move(pinch));
}

TimelineCanvasArea::~TimelineCanvasArea() { hideItemTip(); }

// Scroll bars hold whole numbers, so the offset is a whole number of points on both axes.
QPointF TimelineCanvasArea::offset() const {
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF TimelineCanvasArea::visibleContent() const { return QRectF(offset(), QSizeF(viewport()->size())); }

// Content 1500.4 wide in a 1000-point viewport leaves 500.4, rounded up to 501 so the last
// fraction can be reached. Content smaller than the viewport gives a negative value, which becomes
// a range of 0. The cap is applied before the cast because a double too large for an int has no
// defined conversion.
void TimelineCanvasArea::updateRanges() {
    const TimelineViewLayout& l = view_.layout();
    const QSize vp = viewport()->size();
    // Scroll bars count in ints: a 70-minute timeline at the top zoom is 20 million points, well
    // inside their range.
    const double w = std::min(l.contentWidth - vp.width(), static_cast<double>(INT_MAX / 2));
    const double h = std::min(l.contentHeight - vp.height(), static_cast<double>(INT_MAX / 2));
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(w))));
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(h))));
    horizontalScrollBar()->setPageStep(std::max(1, vp.width()));
    verticalScrollBar()->setPageStep(std::max(1, vp.height()));
}

// Walks the layout rows, lets each row in reach add its items for the time range, tags them with a
// layer, then sorts. The items are new on each call, so a caller must not expect to get the same
// object twice.
std::vector<TimelineCanvasArea::Entry> TimelineCanvasArea::items(const QRectF& content) const {
    std::vector<Entry> out;
    const TimelineViewLayout& l = view_.layout();
    VideoEditProject& project = view_.project();
    const double pps = project.pixelsPerSecond();
    const QPointF off = offset();
    // A content rectangle from 500 to 1500 at 100 points per second asks for 5 to 15 seconds.
    // Negative positions count as time 0, and a zoom of 0 gives an empty range instead of a
    // division by zero.
    const double t0 = pps > 0 ? std::max(content.left(), 0.0) / pps : 0;
    const double t1 = pps > 0 ? std::max(content.right(), 0.0) / pps : 0;
    TimelineItems built;
    auto take = [&out, &built](int layer) {
        for (auto& item : built) {
            const int order = item->stackOrder();
            out.push_back(Entry{layer, order, std::move(item)});
        }
        // The pointers left in the list are null after the move; without the clear, the next row's
        // take() would call stackOrder() on them.
        built.clear();
    };
    for (const TimelineRowLayout& row : l.layouts) {
        TimelineRowRange range;
        range.row = row;
        range.contentWidth = l.contentWidth;
        range.t0 = t0;
        range.t1 = t1;
        // The ruler skips the check against the asked rectangle, so its items are built on every
        // call, hit tests far below it included; contains() then sorts out what is really under
        // the pointer.
        if (row.spec.isRuler) {
            // Pinned: the ruler row follows the vertical offset so it stays at the top.
            range.row.minY += off.y();
            range.row.midY += off.y();
            range.row.maxY += off.y();
            const QRectF frame(0, range.row.minY, l.contentWidth, row.spec.height);
            built.push_back(std::make_unique<RulerBackdrop>(frame));
            TimelineRulerItem::Callbacks callbacks;
            VideoEditTimelineView* view = &view_;
            // The item reports time first and the ended flag second, while the view takes them the
            // other way round.
            callbacks.onSeek = [view](double t, bool ended) { view->seekFromRuler(ended, t); };
            callbacks.onAddMarkerHere = [view] { view->addMarkerHere(); };
            callbacks.menuParent = &view_;
            built.push_back(
                std::make_unique<TimelineRulerItem>(frame, pps, project.state().frameRate, std::move(callbacks)));
            appendRulerMarkerItems(view_, range, built);
            built.push_back(std::make_unique<TimelinePlayheadHandleItem>(frame.top(), view_.clock().time(), pps,
                                                                         project.selection().rulerSelected));
            take(rulerLayer);
            continue;
        }
        // The layout holds the resting position; the view's offset moves the row from there, and
        // painting, hit testing and isOverItemRow() have to add the same amount to agree.
        const double dy = view_.rowOffset(row.spec.id);
        range.row.minY += dy;
        range.row.midY += dy;
        range.row.maxY += dy;
        const bool reordered = view_.isReorderedRow(row.spec.id);
        // A reordered row is built even when it lies outside the asked rectangle; other rows are
        // dropped here, before any of their items are made.
        if (!reordered && !rowMeets(range.row.minY, range.row.maxY, content)) continue;
        if (row.spec.slot)
            built.push_back(std::make_unique<TrackRowBackground>(
                QRectF(0, range.row.minY, l.contentWidth, range.row.maxY - range.row.minY)));
        view_.appendRowItems(row.spec, range, built);
        take(reordered ? reorderLayer : rowsLayer);
    }
    // The sort has to be stable: items of equal layer and order keep the order they were built in,
    // so later rows lie above earlier ones. Backgrounds of a layer all sort before its other
    // items, so an item reaching into the next row is not covered by that row's background.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        return a.order < b.order;
    });
    return out;
}

// Takes the first of the stack and lets the others go; the caller owns the returned item.
std::unique_ptr<TimelineCanvasItem> TimelineCanvasArea::itemAt(QPointF viewportPoint) const {
    std::vector<std::unique_ptr<TimelineCanvasItem>> under = itemsAt(viewportPoint);
    return under.empty() ? nullptr : std::move(under.front());
}

std::vector<std::unique_ptr<TimelineCanvasItem>> TimelineCanvasArea::itemsAt(QPointF viewportPoint) const {
    const QPointF content = viewportPoint + offset();
    // A margin takes in handles that reach a little past their item's time span.
    std::vector<Entry> all = items(QRectF(content.x() - 24, content.y() - 1, 48, 2));
    std::vector<std::unique_ptr<TimelineCanvasItem>> under;
    // Walking the back-to-front list in reverse gives the topmost item first. Each hit is moved
    // out, leaving a null entry behind that is not visited again.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->item->contains(content)) under.push_back(std::move(it->item));
    return under;
}

void TimelineCanvasArea::paintViewport(QPainter& painter, const QRect& rect) const {
    PerfCounters::countCanvas("VideoEditTimelineView");
    const AppTheme theme = AppThemeStore::shared().theme();
    const QPointF off = offset();
    // Filled before the translation, because `rect` is in viewport points while all that follows
    // is drawn in content points.
    painter.fillRect(rect, AppThemes::windowBackground(theme));
    painter.save();
    painter.setClipRect(rect);
    painter.translate(-off);
    // A dirty rectangle from 0 to 200 at a horizontal offset of 1000 exposes content from 1000 to
    // 1200.
    const QRectF exposed = QRectF(rect).translated(off);
    TimelinePaintContext context;
    context.pps = view_.project().pixelsPerSecond();
    context.exposed = exposed;
    context.theme = theme;
    context.devicePixelRatio = viewport()->devicePixelRatioF();
    const std::vector<Entry> all = items(exposed);
    for (const Entry& e : all) images_->paint(*e.item, painter, context);
    const TimelineDragController& drags = const_cast<VideoEditTimelineView&>(view_).dragController();
    // These passes run after all items, so they lie above every layer, the ruler included; the
    // playhead lines come last and cross the drag overlay too.
    drags.paintDropPreviews(painter, context);
    drags.paintInsertLine(painter, context);
    drags.paintDragOverlay(painter, context);
    TimelinePlayheadLines::paint(painter, view_.clock().time(), view_.clock().peekTime(), context.pps, exposed, theme);
    painter.restore();
}

void TimelineCanvasArea::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    paintViewport(painter, event->rect());
}

void TimelineCanvasArea::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    TimelineInteraction& state = view_.interaction();
    // The view's shared interaction state takes its viewport size from here, so it has to be
    // refreshed along with the ranges.
    state.viewportWidth = viewport()->width();
    state.viewportHeight = viewport()->height();
    updateRanges();
}

// Qt calls this when a scroll bar value changes. The whole viewport is repainted instead of
// shifting its pixels, because the pinned ruler does not move with the rows. The marquee learns of
// the scroll first, so the band handed to the view already fits the new offset.
void TimelineCanvasArea::scrollContentsBy(int, int) {
    marquee_->contentScrolled();
    updateMarquee();
    viewport()->update();
    refreshHover();
}

void TimelineCanvasArea::refreshHover() {
    // Does nothing after the pointer has left, as leave() clears the point, nor during a press,
    // when the pressed item or the marquee has the pointer.
    if (hoverPoint_ && !pressed_ && !backgroundPress_) hoverAt(*hoverPoint_, QGuiApplication::keyboardModifiers());
}

void TimelineCanvasArea::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    TimelineInteraction& state = view_.interaction();
    // Undoes what hideEvent() took apart; repeating it after a spontaneous hide just sets the same
    // attachments again.
    state.scrollGeometry.attach(this, &view_.project());
    state.autoScroller.setGeometry(&state.scrollGeometry);
    updateRanges();
}

void TimelineCanvasArea::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    hideItemTip();
    // A spontaneous hide comes from the window system, such as minimising, and leaves the scroll
    // geometry attached. Only a hide by the program itself goes on to detach it.
    if (event->spontaneous()) return;
    TimelineInteraction& state = view_.interaction();
    // Scrolling is stopped before its geometry is taken away, so no step is left running without
    // one.
    state.autoScroller.stop();
    state.autoScroller.setGeometry(nullptr);
    state.scrollGeometry.attach(nullptr, &view_.project());
}

TimelinePointer TimelineCanvasArea::pointerAt(QPointF viewportPoint, Qt::MouseButton button,
                                              Qt::KeyboardModifiers modifiers) const {
    TimelinePointer p;
    // Carries the same point in viewport, content and screen coordinates: 120 at an offset of 1000
    // is 1120 in content. The content value is fixed at this moment and goes stale with the next
    // scroll.
    p.scroll = viewportPoint;
    p.content = viewportPoint + offset();
    p.global = viewport()->mapToGlobal(viewportPoint.toPoint());
    p.button = button;
    p.modifiers = modifiers;
    return p;
}

void TimelineCanvasArea::cancelGestures() {
    if (pressed_) {
        // Moved into a local first, so that a call coming back into this class from cancel() finds
        // no pressed item and cannot cancel it twice.
        std::unique_ptr<TimelineCanvasItem> item = std::move(pressed_);
        item->cancel();
    }
    if (hovered_) {
        std::unique_ptr<TimelineCanvasItem> item = std::move(hovered_);
        item->hoverLeave();
    }
    backgroundPress_.reset();
    // A band the view abandons selects nothing: the selection stays as it was.
    marquee_->cancel();
}

void TimelineCanvasArea::press(QPointF p, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    if (button != Qt::LeftButton) return;
    const TimelinePointer pointer = pointerAt(p, button, modifiers);
    // Only the topmost item is asked. If it declines, the press goes to the background and not to
    // the item beneath it, unlike a context click.
    if (std::unique_ptr<TimelineCanvasItem> item = itemAt(p); item && item->press(pointer)) {
        if (hovered_) {
            std::unique_ptr<TimelineCanvasItem> old = std::move(hovered_);
            old->hoverLeave();
        }
        // The very object that took the press is kept until the release, so it can hold the state
        // of its drag while items() goes on building new ones for painting.
        pressed_ = std::move(item);
        return;
    }
    backgroundPress_ = p;
    backgroundMoved_ = false;
    marquee_->press(p);
}

void TimelineCanvasArea::mousePressEvent(QMouseEvent* event) {
    press(event->position(), event->button(), event->modifiers());
    event->accept();
}

void TimelineCanvasArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const TimelinePointer pointer = pointerAt(event->position(), event->button(), event->modifiers());
        // A double click taken here sets neither a pressed item nor a background press, so the
        // release that follows finds nothing to end.
        if (std::unique_ptr<TimelineCanvasItem> item = itemAt(event->position()); item && item->doubleClick(pointer)) {
            event->accept();
            return;
        }
    }
    // Not taken: the second click is a press like the first.
    press(event->position(), event->button(), event->modifiers());
    event->accept();
}

void TimelineCanvasArea::updateMarquee() {
    const auto& session = marquee_->session();
    // Without a band there is nothing to hand over, which lets scrollContentsBy() call this on
    // every scroll.
    if (!session) return;
    view_.dragBox().setMarquee(*session);
}

void TimelineCanvasArea::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    // While an item is pressed it gets each move wherever the pointer is, and hover stays frozen
    // until the release.
    if (pressed_) {
        pressed_->move(pointerAt(p, Qt::NoButton, event->modifiers()));
        return;
    }
    // The button is checked as well, so a background press whose release never arrived does not
    // turn plain moves into a marquee.
    if (backgroundPress_ && event->buttons().testFlag(Qt::LeftButton)) {
        // Once set, the flag stays set until the next background press: dragging away and back to
        // the start is no longer a click.
        if (QLineF(*backgroundPress_, p).length() >= TimelineMarqueeGesture::minimumDistance) backgroundMoved_ = true;
        marquee_->move(p, event->modifiers());
        if (marquee_->session()) {
            updateMarquee();
            TimelineInteraction& state = view_.interaction();
            // Runs only once a band exists. The callback follows the scroll steps, so the band
            // keeps growing while the pointer rests near an edge and no move events arrive.
            state.autoScroller.update(p, QSizeF(viewport()->size()), [this] {
                marquee_->contentScrolled();
                updateMarquee();
            });
        }
        return;
    }
    hoverAt(p, event->modifiers());
}

void TimelineCanvasArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF p = event->position();
    if (pressed_) {
        // pressed_ is emptied before release() runs, so code reached from there sees no gesture in
        // progress; the hover is then worked out afresh at the release point.
        std::unique_ptr<TimelineCanvasItem> item = std::move(pressed_);
        item->release(pointerAt(p, event->button(), event->modifiers()));
        hoverAt(p, event->modifiers());
        return;
    }
    if (!backgroundPress_) return;
    const QPointF pressedAt = *backgroundPress_;
    backgroundPress_.reset();
    // Read before release(), so the choice below does not depend on what release() leaves of the
    // session.
    const bool band = marquee_->session().has_value();
    marquee_->release();
    if (band) {
        view_.interaction().autoScroller.stop();
        view_.dragBox().clearMarquee();
        return;
    }
    // A click counts at the point where it was pressed, not where it was released, shifted by the
    // offset now in force. Moves below the marquee's minimum distance still count as a click.
    if (!backgroundMoved_) view_.backgroundTap(pressedAt + offset());
}

void TimelineCanvasArea::hoverAt(QPointF p, Qt::KeyboardModifiers modifiers) {
    hoverPoint_ = p;
    const TimelinePointer pointer = pointerAt(p, Qt::NoButton, modifiers);
    std::unique_ptr<TimelineCanvasItem> item = itemAt(p);
    // Items are rebuilt for every event: the same kind of item at the same place is the same one.
    const bool same = item && hovered_ && typeid(*item) == typeid(*hovered_) && item->frame() == hovered_->frame() &&
                      item->stackOrder() == hovered_->stackOrder();
    // The old item is told to leave before the new one gets its hover call, so two items are not
    // hovered at once.
    if (hovered_ && !same) {
        std::unique_ptr<TimelineCanvasItem> old = std::move(hovered_);
        old->hoverLeave();
    }
    showItemTip(item.get(), pointer, !same);
    if (item) {
        item->hover(pointer);
        viewport()->setCursor(item->cursor(pointer));
        // The new object replaces the old one even when both stand for the same item, so the kept
        // one matches the current layout and project.
        hovered_ = std::move(item);
    } else {
        viewport()->unsetCursor();
    }
    // Reported with or without an item under the pointer, as the view's hover concerns the time
    // there and not just the item.
    view_.hoverChanged(pointer.content);
}

void TimelineCanvasArea::showItemTip(const TimelineCanvasItem* item, const TimelinePointer& pointer, bool entered) {
    const QString text = item ? item->toolTip(pointer) : QString();
    if (text.isEmpty()) return hideItemTip();
    InstantTooltipController& controller = InstantTooltipController::shared();
    // Once per item entered (or when its help changes): a click hides it until the next one.
    if (!entered && text == tipText_) return;
    tipText_ = text;
    // An item from 900 to 1500 at an offset of 1000 lies at -100 to 500; in a viewport 400 wide
    // the tip hangs under 0 to 400, the part that can be seen.
    const QRect rect = item->frame().translated(-offset()).toAlignedRect().intersected(viewport()->rect());
    tipAnchor_->rect = rect.isEmpty() ? std::nullopt : std::optional<QRect>(rect);
    controller.show(text, std::nullopt, tipAnchor_);
}

void TimelineCanvasArea::hideItemTip() {
    // Forgetting the text lets the same help show again later; otherwise showItemTip() could take
    // it for one already shown.
    tipText_.clear();
    InstantTooltipController& controller = InstantTooltipController::shared();
    // The tooltip controller is shared, so a tip is hidden only if this area's anchor owns it and
    // tips of other widgets stay up.
    if (controller.owner() == tipAnchor_) controller.hide();
}

void TimelineCanvasArea::leave() {
    // Cleared first, so a later scroll or zoom does not bring the hover back while the pointer is
    // elsewhere.
    hoverPoint_.reset();
    hideItemTip();
    if (hovered_) {
        std::unique_ptr<TimelineCanvasItem> old = std::move(hovered_);
        old->hoverLeave();
    }
    viewport()->unsetCursor();
    view_.hoverChanged(std::nullopt);
}

bool TimelineCanvasArea::isOverItemRow(QPointF p) const {
    const QPointF content = p + offset();
    for (const TimelineRowLayout& row : view_.layout().layouts) {
        if (row.spec.isRuler) {
            // The pinned ruler is compared in viewport points and the other rows in content
            // points. With a ruler ending at 24 and a scroll of 300, a point at 10 is content 310,
            // which may be inside a row hidden behind the ruler. This needs the ruler to come
            // before those rows in the layout.
            if (p.y() < row.maxY) return false;
            continue;
        }
        const double dy = view_.rowOffset(row.spec.id);
        // The lower edge is excluded, so a point on an edge shared by two rows belongs to the
        // lower one.
        if (row.minY + dy <= content.y() && content.y() < row.maxY + dy) return true;
    }
    return false;
}

void TimelineCanvasArea::contextMenuEvent(QContextMenuEvent* event) {
    QPointF p = event->pos();
    // The menu key opens the menu where the pointer rests over the rows, else where Qt puts it.
    if (event->reason() == QContextMenuEvent::Keyboard)
        if (const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos()); viewport()->rect().contains(cursor))
            p = cursor;
    TimelinePointerHit::recordContextClick(window(), viewport()->mapTo(window(), p.toPoint()));
    const TimelinePointer pointer = pointerAt(p, Qt::RightButton, event->modifiers());
    // A part laid over a block that has no menu of its own (a clip's volume line) leaves the
    // click to the block beneath it.
    for (const std::unique_ptr<TimelineCanvasItem>& item : itemsAt(p))
        if (item->contextMenu(pointer)) {
            event->accept();
            return;
        }
    if (isOverItemRow(p)) {
        view_.showPasteMenu(pointer.global);
        event->accept();
        return;
    }
    // An ignored event goes on to the parent widget, which may offer a menu of its own.
    event->ignore();
}

void TimelineCanvasArea::wheelEvent(QWheelEvent* event) {
    // The zoom controller sees the event first; only a wheel it does not take scrolls.
    if (view_.zoomController().wheel(*event)) {
        event->accept();
        // A zoom that leaves the scroll as it was moves no content under the pointer by
        // scrolling; the time under it changed all the same.
        hoverPoint_ = event->position();
        refreshHover();
        return;
    }
    QPointF delta = event->pixelDelta();
    // Devices without pixel deltas report 120 per notch, which becomes 48 points; a finer step of
    // 30 becomes 12.
    if (delta.isNull()) delta = QPointF(event->angleDelta()) / 120.0 * 48.0;
    // Shift turns the wheel sideways; a sideways wheel or swipe scrolls sideways on its own.
    if (event->modifiers().testFlag(Qt::ShiftModifier) && delta.x() == 0) delta = QPointF(delta.y(), 0);
    if (delta.x() != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - static_cast<int>(std::lround(delta.x())));
    // A positive delta moves towards the start, hence the subtraction; setValue() keeps the result
    // within the range. The event is accepted even at the end of the range, so no parent scrolls
    // in its place.
    if (delta.y() != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - static_cast<int>(std::lround(delta.y())));
    event->accept();
}

bool TimelineCanvasArea::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip:
        // The items' help is the instant tooltip shown on hover; the delayed one stays away.
        event->accept();
        return true;
    case QEvent::Leave:
        // With an item pressed, leaving the viewport is part of the drag, so the hover state is
        // left alone until the release.
        if (!pressed_) leave();
        break;
    case QEvent::NativeGesture:
        if (pinch_->handle(*static_cast<QNativeGestureEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    default: break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TimelineCanvasArea::dragEnterEvent(QDragEnterEvent* event) {
    // The drag controller works in content points, so the offset is added here and again on each
    // move and on the drop.
    const Qt::DropAction action =
        view_.dragController().dragEntered(*event->mimeData(), event->position() + offset());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void TimelineCanvasArea::dragMoveEvent(QDragMoveEvent* event) {
    const Qt::DropAction action = view_.dragController().dragMoved(*event->mimeData(), event->position() + offset());
    // Refuses just this position; the drag goes on, and a later move may be accepted.
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void TimelineCanvasArea::dragLeaveEvent(QDragLeaveEvent* event) {
    // Qt sends a leave or a drop at the end of a drag over the viewport, not both, so a finished
    // drop does not pass through here.
    view_.dragController().dragLeft();
    event->accept();
}

void TimelineCanvasArea::dropEvent(QDropEvent* event) {
    // The drop is decided by the controller's own answer at the drop point, not by the action
    // accepted on the last move.
    if (view_.dragController().dropped(*event->mimeData(), event->position() + offset()))
        acceptAsCopy(*event);
    else
        event->ignore();
}

}  // namespace tavlen
