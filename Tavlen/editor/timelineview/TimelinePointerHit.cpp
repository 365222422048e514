/*
 * Converts a pointer position into a time and a row on a project's timeline. current() starts from
 * the recorded context click or the live cursor, lets the project's registered scroll geometry
 * convert the window point, and passes the result to at() with freshly resolved rows.
 * contextClickTime() takes the same route from the recorded click but stops at the time. The click
 * is a single record shared by all projects, so a new one replaces the last wherever it was made.
 */
#include "Tavlen/editor/timelineview/TimelinePointerHit.h"

#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/import/MediaImportLanding.h"

#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace tavlen {

namespace {

struct ContextClick {
    // The point is in this window's coordinates and means nothing without it, so the two are
    // stored and replaced together.
    QPointer<QWidget> window;  // held weakly: a closed window forgets its click
    QPointF point;
};

std::optional<ContextClick>& contextClick() {
    static std::optional<ContextClick> click;
    return click;
}

}  // namespace

void TimelinePointerHit::recordContextClick(QWidget* window, QPointF windowPoint) {
    contextClick() = ContextClick{window, windowPoint};
}

void TimelinePointerHit::forgetContextClick() { contextClick().reset(); }

std::optional<TimelinePointerHit> TimelinePointerHit::at(QPointF visible, QPointF document,
                                                         const std::vector<TimelineRowLayout>& rows,
                                                         double pixelsPerSecond) {
    // The ruler stays at the top of the visible area whatever the vertical scroll.
    // Only the first ruler row counts.
    for (const TimelineRowLayout& r : rows)
        if (r.spec.isRuler) {
            // Tested with the visible point, while the rows below use the document point. With a
            // ruler ending at 24 and the content scrolled down by 100, a pointer at visible y 10
            // has document y 110 and would otherwise hit a row hidden under the ruler.
            if (visible.y() < r.maxY) return std::nullopt;
            break;
        }
    TimelinePointerHit hit;
    // Points left of the content count as time 0, and a scale below 1 counts as 1, which also
    // rules out dividing by zero. An x of 150 at 50 points per second gives 3 s.
    hit.time = std::max(0.0, document.x()) / std::max(pixelsPerSecond, 1.0);
    // The upper edge belongs to a row and the lower edge does not, so a shared edge picks the
    // lower row. A point in a gap between rows keeps its time and has no row.
    for (const TimelineRowLayout& r : rows)
        if (!r.spec.isRuler && r.minY <= document.y() && document.y() < r.maxY) {
            hit.row = r.spec;
            break;
        }
    return hit;
}

std::optional<TimelinePointerHit> TimelinePointerHit::current(const VideoEditProject& project, bool usingMouse) {
    const TimelineScrollGeometry* geometry = TimelineScrollGeometry::registered(&project);
    if (!geometry || !geometry->scrollArea()) return std::nullopt;
    const QWidget* window = nullptr;
    QPointF point;
    if (usingMouse) {
        const std::optional<ContextClick>& click = contextClick();
        if (!click || !click->window) return std::nullopt;
        window = click->window;
        point = click->point;
    } else {
        window = geometry->scrollArea()->window();
        if (!window) return std::nullopt;
        // documentPoint() takes a point in the window's coordinates, so the global cursor position
        // is mapped first.
        point = window->mapFromGlobal(QCursor::pos());
    }
    const std::optional<TimelineScrollGeometry::Converted> p = geometry->documentPoint(window, point);
    if (!p) return std::nullopt;
    const std::vector<TimelineRowLayout> rows =
        TimelineRowLayout::resolve(project.timelineRows());
    return at(p->visible, p->document, rows, project.pixelsPerSecond());
}

std::optional<double> TimelinePointerHit::contextClickTime(const VideoEditProject& project) {
    const TimelineScrollGeometry* geometry = TimelineScrollGeometry::registered(&project);
    if (!geometry || !geometry->scrollArea()) return std::nullopt;
    const std::optional<ContextClick>& click = contextClick();
    if (!click || !click->window) return std::nullopt;
    const std::optional<TimelineScrollGeometry::Converted> p = geometry->documentPoint(click->window, click->point);
    if (!p) return std::nullopt;
    return std::max(0.0, p->document.x()) / std::max(project.pixelsPerSecond(), 1.0);
}

std::optional<TrackDropTarget> TimelinePointerHit::dropTarget() const {
    if (!row || !row->slot) return std::nullopt;
    switch (row->slot->kind) {
    case TrackSlot::Kind::main: return TrackDropTarget::main();
    case TrackSlot::Kind::overlay: return TrackDropTarget::overlay(row->slot->index);
    case TrackSlot::Kind::audio: return TrackDropTarget::audio(row->slot->index);
    }
    // A slot of any other kind names no drop target.
    return std::nullopt;
}

}  // namespace tavlen
