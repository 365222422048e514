#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"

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

int clampedValue(const QScrollBar* bar, double v) {
    const double lo = bar->minimum(), hi = std::max(bar->minimum(), bar->maximum());
    return static_cast<int>(std::lround(std::clamp(v, lo, hi)));
}

}  // namespace

TimelineScrollGeometry::TimelineScrollGeometry(QObject* parent) : QObject(parent) {}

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
    if (area == area_.data() && (area || !project_)) return;
    disconnectArea();
    area_ = area;
    if (area) {
        project_ = project;
        registry()[project] = this;
        hConnection_ = connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { readOffset(); });
        vConnection_ = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { readOffset(); });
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
    if (!animated) {
        bar->setValue(target);
        return;
    }
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TimelineScrollGeometry::setScroll(std::optional<double> x, std::optional<double> y) {
    auto apply = [this, x, y] {
        if (!area_) return;
        if (x && std::isfinite(*x)) area_->horizontalScrollBar()->setValue(clampedValue(area_->horizontalScrollBar(), *x));
        if (y && std::isfinite(*y)) area_->verticalScrollBar()->setValue(clampedValue(area_->verticalScrollBar(), *y));
    };
    apply();
    // A zoom resizes the content only at the next layout pass; scroll again after it.
    QTimer::singleShot(0, this, apply);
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
        if (std::abs(bar->value() - before) > 0.01) moved = true;
    };
    step(area_->horizontalScrollBar(), dx);
    step(area_->verticalScrollBar(), dy);
    return moved;
}

std::optional<TimelineScrollGeometry::Converted> TimelineScrollGeometry::documentPoint(const QWidget* window,
                                                                                       QPointF windowPoint) const {
    if (!area_ || !window || area_->window() != window) return std::nullopt;
    const QWidget* viewport = area_->viewport();
    const QPointF local = viewport->mapFrom(window, windowPoint);
    if (!QRectF(QPointF(0, 0), QSizeF(viewport->size())).contains(local)) return std::nullopt;
    return Converted{local, local + offset_};
}

TimelineScrollGeometry* TimelineScrollGeometry::registered(const QObject* project) {
    auto it = registry().find(project);
    return it == registry().end() ? nullptr : it->second.data();
}

}  // namespace tavlen
