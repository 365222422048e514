/*
 * Calls that start, move and end a drag go straight to the drag controller, which leaves its
 * results in the shared interaction state; the queries for offsets and membership read them back
 * from there. When the state reports a change, the scroll range is computed again from the content
 * width, so a drag that widens the content also gives the autoscroller room to move. Painting runs
 * the controller's drag layers into an image whose pixels a test can read. The project, the scroll
 * area and the state have to outlive the controller, which the order of the members ensures.
 */
#pragma once
// A timeline host for the drag tests: a real project and clock, the view's interaction state
// with a real scroll area behind its geometry, and the drag controller the blocks' calls are
// forwarded to, as the timeline view forwards them.

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineDragController.h"
#include "Tavlen/editor/timelineview/TimelineInteraction.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <map>
#include <memory>

namespace tavlen::testing {

class DragTestHost : public TimelineViewHost {
public:
    // The body runs after the controller has been built by its member initializer, so layOut can
    // already ask it for the content width. The viewport size is stored before that call because
    // layOut subtracts it.
    explicit DragTestHost(std::unique_ptr<VideoEditProject> project, QSizeF viewport = {800, 300})
        : project_(std::move(project)) {
        area_.resize(viewport.toSize());
        // With the bars hidden the viewport keeps the full size given; their ranges and values
        // still work and carry the scrolling.
        area_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        state.viewportWidth = viewport.width();
        state.viewportHeight = viewport.height();
        // The callback holds this host's address, so a host must stay where it was built.
        state.changed = [this] { layOut(); };
        state.scrollGeometry.attach(&area_, project_.get());
        state.autoScroller.setGeometry(&state.scrollGeometry);
        layOut();
    }

    // The scroll range follows the content, as the view's does.
    void layOut() {
        // The range is what sticks out of the viewport, never below zero. Content of 920 points in
        // a viewport of 800 gives 0 to 120. Rounding up keeps a last fraction of a point within
        // reach.
        const int width = static_cast<int>(std::ceil(controller.contentWidth()));
        area_.horizontalScrollBar()->setRange(0, std::max(0, width - static_cast<int>(state.viewportWidth)));
        area_.verticalScrollBar()->setRange(0, 400);
    }

    VideoEditProject& project() override { return *project_; }
    PlayerClock& clock() override { return project_->clock(); }
    TimelineDragBox& dragBox() override { return state.dragBox; }
    // Gives the shift in seconds for items that move with an active drag, and nothing for the
    // others, which tells a resting block from one moved by zero.
    std::optional<double> dragOffset(const platform::Uuid& id) const override {
        const DragOffsets& o = state.dragBox.offsets();
        if (o.isActive && o.movingIDs.count(id)) return o.offset;
        return std::nullopt;
    }
    const TimelineMarquee::Hit* marqueeHit() const override {
        return state.dragBox.marqueeHit() ? &*state.dragBox.marqueeHit() : nullptr;
    }
    bool isDragMember(const platform::Uuid& id) const override { return state.dragMembers.count(id) > 0; }

    void beginClipDrag(const platform::Uuid& id, TrackSlot slot) override { controller.beginClipDrag(id, slot); }
    void beginShapeDrag(const platform::Uuid& id) override { controller.beginShapeDrag(id); }
    void beginTextDrag(const platform::Uuid& id) override { controller.beginTextDrag(id); }
    void beginFilterDrag(const platform::Uuid& id) override { controller.beginFilterDrag(id); }
    void beginCueDrag(const platform::Uuid& id) override { controller.beginCueDrag(id); }
    void itemDragChanged(QSizeF translation, QPointF pointer) override {
        controller.itemDragChanged(translation, pointer);
    }
    void itemDragEnded() override { controller.itemDragEnded(); }
    void peekMarker(std::optional<double>) override {}
    std::optional<TimelineEditingCue> editingCue() const override { return std::nullopt; }
    void setEditingCue(std::optional<TimelineEditingCue>) override {}
    // A block's state comes into being when it is first asked for. std::map keeps its elements in
    // place, so the reference stays valid while other blocks are added.
    TimelineBlockState& blockState(const platform::Uuid& id) override { return states_[id]; }
    // Counts the requests for a repaint instead of painting.
    void update(const QRectF&) override { ++updates; }
    QWidget* widget() override { return &area_; }
    QPoint globalPoint(QPointF content) const override { return content.toPoint(); }

    QAbstractScrollArea& area() { return area_; }
    double scrollX() const { return state.scrollGeometry.offset().x(); }

    // The view's layers over a plain backdrop with the rows' bands, for looking at.
    QImage paint(QRectF area, AppTheme theme = AppTheme::classic) const {
        QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(28, 28, 30));
        QPainter p(&image);
        // Drawing goes on in content coordinates: the corner of the area asked for lands on pixel
        // 0, 0.
        p.translate(-area.topLeft());
        // Rows with a track slot get the lighter band, which the library drop test uses as the
        // colour of an untouched lane.
        for (const TimelineRowLayout& l : controller.rowLayouts())
            p.fillRect(QRectF(0, l.minY, controller.contentWidth(), l.maxY - l.minY),
                       l.spec.slot ? QColor(52, 52, 56) : QColor(40, 40, 44));
        TimelinePaintContext context;
        context.pps = project_->pixelsPerSecond();
        context.exposed = area;
        context.theme = theme;
        // Later layers cover earlier ones, so the insert line lies over the previews and the drag
        // overlay over both.
        controller.paintDropPreviews(p, context);
        controller.paintInsertLine(p, context);
        controller.paintDragOverlay(p, context);
        return image;
    }

    int updates = 0;

private:
    std::unique_ptr<VideoEditProject> project_;
    QAbstractScrollArea area_;
    std::map<platform::Uuid, TimelineBlockState> states_;

public:
    // Declared after the project and the scroll area, so it is destroyed before them: its scroll
    // geometry is attached to both. The controller refers to this state and therefore comes after
    // it.
    TimelineInteraction state;
    TimelineDragController controller{*this, state};
};

}  // namespace tavlen::testing
