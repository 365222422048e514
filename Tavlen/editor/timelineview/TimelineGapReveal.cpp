/*
 * Eases the drawn gap of a seam between shut and fully open and emits changed at each step so that
 * the view can redraw. The target seam switches at once, while the shown seam stays until its gap
 * has closed; the two differ only during a closing run.
 */
#include "Tavlen/editor/timelineview/TimelineGapReveal.h"

#include "Tavlen/editor/timelineview/TimelineSeamDwell.h"

#include <QVariantAnimation>

namespace tavlen {

TimelineGapReveal::TimelineGapReveal(QObject* parent) : QObject(parent), animation_(new QVariantAnimation(this)) {
    animation_->setDuration(TimelineSeamDwell::kGapAnimationMilliseconds);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        gap_ = from_ + (to_ - from_) * v.toDouble();
        emit changed();
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        // Lands on the exact end value, whatever the last step's arithmetic gave.
        gap_ = to_;
        // A shut gap belongs to no seam any more.
        if (!target_) shown_.reset();
        emit changed();
    });
}

bool TimelineGapReveal::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

void TimelineGapReveal::follow(const std::optional<TimelineSeam>& seam, bool animated) {
    if (seam == target_) return;
    target_ = seam;
    if (!animated) {
        animation_->stop();
        shown_ = seam;
        gap_ = seam ? TimelineSeams::pendingGap : 0;
        emit changed();
        return;
    }
    // If a gap closing from 23 has reached 10, reopening that seam runs from 10 to 23, while
    // opening a different one starts at 0.
    if (seam) {
        // Another seam's gap gives way at once; the same seam reopens from where it stands.
        if (shown_ != seam) gap_ = 0;
        shown_ = seam;
        animateTo(TimelineSeams::pendingGap);
    } else {
        animateTo(0);
    }
}

void TimelineGapReveal::animateTo(double gap) {
    // A running animation ignores start, so it is stopped first; stop does not emit finished, so
    // the shown seam survives the change of direction. Both ends are set before start, which may
    // report a value at once.
    animation_->stop();
    from_ = gap_;
    to_ = gap;
    animation_->start();
}

}  // namespace tavlen
