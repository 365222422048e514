#pragma once
// A timeline host for the block tests: a real project and clock, the shared drag state, and
// a record of the drag calls the blocks make, so a block can be painted into an image and
// pressed, moved and released without the whole timeline view around it.

#include "Tavlen/editor/blocks/TimelineRowBuilders.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineDragBox.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace tavlen::testing {

// The application must exist before the host's project and widget do, whatever the fixture
// holding the host does in its own constructor.
struct ApplicationFirst {
    ApplicationFirst() { ensureApplication(); }
};

class BlockTestHost : private ApplicationFirst, public TimelineViewHost {
public:
    BlockTestHost() { widget_.resize(1200, 400); }
    // With the project's services handed in (a real preview audio engine, say).
    explicit BlockTestHost(ProjectServices services) : project_(std::move(services)) { widget_.resize(1200, 400); }

    VideoEditProject& project() override { return project_; }
    PlayerClock& clock() override { return project_.clock(); }
    TimelineDragBox& dragBox() override { return dragBox_; }

    std::optional<double> dragOffset(const platform::Uuid& id) const override {
        const DragOffsets& o = dragBox_.offsets();
        if (o.isActive && o.movingIDs.count(id)) return o.offset;
        return std::nullopt;
    }
    const TimelineMarquee::Hit* marqueeHit() const override {
        return dragBox_.marqueeHit() ? &*dragBox_.marqueeHit() : nullptr;
    }
    bool isDragMember(const platform::Uuid& id) const override { return dragBox_.offsets().movingIDs.count(id) > 0; }

    void beginClipDrag(const platform::Uuid& id, TrackSlot) override { calls.push_back("beginClip " + id.toString()); }
    void beginShapeDrag(const platform::Uuid& id) override { calls.push_back("beginShape " + id.toString()); }
    void beginTextDrag(const platform::Uuid& id) override { calls.push_back("beginText " + id.toString()); }
    void beginFilterDrag(const platform::Uuid& id) override { calls.push_back("beginFilter " + id.toString()); }
    void beginCueDrag(const platform::Uuid& id) override { calls.push_back("beginCue " + id.toString()); }
    void itemDragChanged(QSizeF translation, QPointF) override {
        lastTranslation = translation;
        calls.push_back("change");
    }
    void itemDragEnded() override { calls.push_back("end"); }
    void peekMarker(std::optional<double> time) override { peeks.push_back(time); }

    std::optional<TimelineEditingCue> editingCue() const override { return editingCue_; }
    void setEditingCue(std::optional<TimelineEditingCue> cue) override { editingCue_ = cue; }
    TimelineBlockState& blockState(const platform::Uuid& id) override { return states_[id]; }

    void update(const QRectF&) override { ++updates; }
    QWidget* widget() override { return &widget_; }
    QPoint globalPoint(QPointF content) const override { return widget_.mapToGlobal(content.toPoint()); }

    // Paints items bottom to top into an image of the content rectangle `area`.
    QImage paint(const TimelineItems& items, QRectF area, AppTheme theme = AppTheme::classic) const {
        QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(30, 30, 30));
        QPainter p(&image);
        p.translate(-area.topLeft());
        TimelinePaintContext context;
        context.pps = const_cast<VideoEditProject&>(project_).pixelsPerSecond();
        context.exposed = area;
        context.theme = theme;
        std::vector<const TimelineCanvasItem*> sorted;
        for (const auto& item : items) sorted.push_back(item.get());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](auto* a, auto* b) { return a->stackOrder() < b->stackOrder(); });
        for (const TimelineCanvasItem* item : sorted) item->paint(p, context);
        return image;
    }

    // The ruler's marker pins over the first `seconds` of a ruler row from y 0 to 26.
    TimelineItems rulerMarkers(double seconds) {
        TimelineItems items;
        TimelineRowRange range;
        range.row.minY = 0;
        range.row.maxY = 26;
        range.t0 = 0;
        range.t1 = seconds;
        appendRulerMarkerItems(*this, range, items);
        return items;
    }

    // The topmost item under a content point, as the view picks it.
    static TimelineCanvasItem* itemAt(const TimelineItems& items, QPointF content) {
        TimelineCanvasItem* best = nullptr;
        for (const auto& item : items)
            if (item->contains(content) && (!best || item->stackOrder() >= best->stackOrder())) best = item.get();
        return best;
    }

    static TimelinePointer pointer(QPointF content, Qt::KeyboardModifiers modifiers = {},
                                   Qt::MouseButton button = Qt::LeftButton) {
        TimelinePointer p;
        p.content = content;
        p.scroll = content;
        p.button = button;
        p.modifiers = modifiers;
        return p;
    }

    std::vector<std::string> calls;
    std::vector<std::optional<double>> peeks;
    QSizeF lastTranslation;
    int updates = 0;

private:
    VideoEditProject project_;
    TimelineDragBox dragBox_;
    std::optional<TimelineEditingCue> editingCue_;
    std::map<platform::Uuid, TimelineBlockState> states_;
    QWidget widget_;
};

}  // namespace tavlen::testing
