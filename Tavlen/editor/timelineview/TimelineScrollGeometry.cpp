/*
 * Mirrors the scroll bars of an attached scroll area into one stored offset and drives those bars
 * on request. Scrolling here writes a bar's value; the bar's valueChanged signal then leads
 * through readOffset to setOffset, which announces the change, so user scrolling and scrolling
 * from code take the same path. A map keyed by project pointer lets other code look the object up,
 * and attach and the destructor maintain its entries. The scroll methods do nothing to the bars
 * until attach has supplied an area.
 */
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"

#include "model/rules/TimelineViewRules.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tavlen {

namespace {

// Main thread only, like every view.
std::unordered_map<const QObject*, QPointer<TimelineScrollGeometry>>& registry() {
    static std::unordered_map<const QObject*, QPointer<TimelineScrollGeometry>> map;
    return map;
}

// The bar's range is the document less the visible part, so its maximum plus the page step is
// the document's extent on that axis.
int clampedValue(const QScrollBar* bar, double v) {
    const double lower = bar->minimum();
    const double visible = bar->pageStep();
    const double upper = std::max(bar->minimum(), bar->maximum()) + visible;
    return static_cast<int>(std::lround(TimelineScrollClamp::clamped(v, lower, upper, visible)));
}

// The animation deletes itself when stopped, so the guarded pointer may already be null here; the
// cast then yields null and nothing is stopped.
void stopAnimation(QPointer<QObject>& animation) {
    if (auto* running = qobject_cast<QPropertyAnimation*>(animation.data())) running->stop();
    animation.clear();
}

}  // namespace

TimelineScrollGeometry::TimelineScrollGeometry(QObject* parent) : QObject(parent) {}

// The project pointer serves purely as a map key and is not dereferenced. The entry goes only if
// it still names this object or a dead one, so a geometry registered later for the same project
// keeps its place.
TimelineScrollGeometry::~TimelineScrollGeometry() {
    if (project_) {
        auto it = registry().find(project_);
        if (it != registry().end() && (it->second == this || it->second.isNull())) registry().erase(it);
    }
}

void TimelineScrollGeometry::setOffset(QPointF offset) {
    if (offset == offset_) return;
    offset_ = offset;
    emit offsetChanged(offset_);
}

// The size is zero before an area is attached and after it has been destroyed, since area_ is a
// guarded pointer.
QSizeF TimelineScrollGeometry::visibleSize() const {
    if (!area_) return {0, 0};
    return area_->viewport()->size();
}

void TimelineScrollGeometry::disconnectArea() {
    disconnect(hConnection_);
    disconnect(vConnection_);
}

void TimelineScrollGeometry::readOffset() {
    if (!area_) return;
    setOffset(QPointF(area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value()));
}

void TimelineScrollGeometry::attach(QAbstractScrollArea* area, const QObject* project) {
    // A null area still gets through while project_ is set: destroying the area nulls area_ by
    // itself, and the registry entry would otherwise stay behind.
    if (area == area_.data() && (area || !project_)) return;
    disconnectArea();
    area_ = area;
    if (area) {
        project_ = project;
        registry()[project] = this;
        hConnection_ = connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { readOffset(); });
        vConnection_ = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { readOffset(); });
        // The signals report later changes only, so the bars' present values are read once here.
        readOffset();
        return;
    }
    const QObject* key = project ? project : project_;
    if (auto it = registry().find(key); it != registry().end() && it->second == this) registry().erase(it);
    project_ = nullptr;
    setOffset({0, 0});
}

void TimelineScrollGeometry::scrollToX(double x, bool animated) {
    if (!area_ || !std::isfinite(x)) return;
    QScrollBar* bar = area_->horizontalScrollBar();
    const int target = clampedValue(bar, x);
    // A running animation would keep writing its own values over the new target.
    stopAnimation(animation_);
    if (!animated) {
        bar->setValue(target);
        return;
    }
    // With no start value set, the animation begins at the bar's value when it starts. The bar is
    // its parent, so it cannot outlive the bar.
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(target);
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TimelineScrollGeometry::applyScroll(std::optional<double> x, std::optional<double> y) {
    if ((!x && !y) || !area_) return;
    QScrollBar* h = area_->horizontalScrollBar();
    QScrollBar* v = area_->verticalScrollBar();
    // An absent or non-finite coordinate falls back to the bar's present value, which leaves that
    // axis where it is.
    const int nx = x && std::isfinite(*x) ? clampedValue(h, *x) : h->value();
    const int ny = y && std::isfinite(*y) ? clampedValue(v, *y) : v->value();
    // When neither axis would move, the method returns before stopping an animation, so a scroll
    // in progress runs on.
    if (std::abs(nx - h->value()) <= 0.01 && std::abs(ny - v->value()) <= 0.01) return;
    stopAnimation(animation_);
    h->setValue(nx);
    v->setValue(ny);
}

void TimelineScrollGeometry::setScroll(std::optional<double> x, std::optional<double> y) {
    applyScroll(x, y);
    // The number marks this request as the newest. With content 1000 wide and 300 visible, a
    // request for 900 stops at 700 now; once layout has widened the content to 2000, the queued
    // second pass reaches 900.
    const std::int64_t generation = ++anchorGeneration_;
    if (x) pendingX_ = *x;
    if (y) pendingY_ = *y;
    // A zoom resizes the content only at the next layout pass; scroll again after it.
    QTimer::singleShot(0, this, [this, x, y, generation] {
        // A superseded request must neither scroll back to its old target nor clear the pending
        // values, which now belong to the newer one.
        if (generation != anchorGeneration_) return;
        applyScroll(x, y);
        pendingX_.reset();
        pendingY_.reset();
    });
}

bool TimelineScrollGeometry::scrollBy(double dx, double dy) {
    if (!area_) return false;
    bool moved = false;
    auto step = [&moved](QScrollBar* bar, double delta) {
        if (delta == 0 || !std::isfinite(delta)) return;
        const int before = bar->value();
        // The bars count whole points: a step below one point still moves by one.
        const double rounded = delta > 0 ? std::ceil(delta) : std::floor(delta);
        bar->setValue(clampedValue(bar, before + rounded));
        // The bar is read again after clamping, so a step against the end of the content counts as
        // no movement.
        if (std::abs(bar->value() - before) > 0.01) moved = true;
    };
    step(area_->horizontalScrollBar(), dx);
    step(area_->verticalScrollBar(), dy);
    return moved;
}

std::optional<TimelineScrollGeometry::Converted> TimelineScrollGeometry::documentPoint(const QWidget* window,
                                                                                       QPointF windowPoint) const {
    // mapFrom needs the window to be an ancestor of the viewport, which this test ensures.
    if (!area_ || !window || area_->window() != window) return std::nullopt;
    const QWidget* viewport = area_->viewport();
    const QPointF local = viewport->mapFrom(window, windowPoint);
    // The far edges belong to what lies beyond the visible area, as its pixels do.
    const bool inside =
        local.x() >= 0 && local.y() >= 0 && local.x() < viewport->width() && local.y() < viewport->height();
    if (!inside) return std::nullopt;
    return Converted{local, local + offset_};
}

// Uses find rather than indexing, so asking about an unknown project adds no entry.
TimelineScrollGeometry* TimelineScrollGeometry::registered(const QObject* project) {
    auto it = registry().find(project);
    return it == registry().end() ? nullptr : it->second.data();
}

}  // namespace tavlen
