/*
 * Drives the guides' visibility with a single-shot timer that each change restarts and a held
 * slider keeps stopped.
 */
#include "Tavlen/editor/workspace/MarginGuideFlash.h"

#include <QTimer>

namespace tavlen {

MarginGuideFlash::MarginGuideFlash(QObject* parent) : QObject(parent), hideTask_(new QTimer(this)) {
    hideTask_->setSingleShot(true);
    hideTask_->setInterval(hideDelayMilliseconds);
    connect(hideTask_, &QTimer::timeout, this, [this] { setVisible(false); });
}

void MarginGuideFlash::setVisible(bool visible) {
    if (visible == isVisible_) return;
    isVisible_ = visible;
    emit isVisibleChanged();
}

bool MarginGuideFlash::hidePending() const { return hideTask_->isActive(); }

void MarginGuideFlash::flash() {
    setVisible(true);
    scheduleHide();
}

void MarginGuideFlash::scheduleHide() {
    // Changes at 0 s and 2 s hide the guides at 5 s, because the earlier countdown is dropped.
    hideTask_->stop();
    if (!isDragging_) hideTask_->start();
}

void MarginGuideFlash::setDragging(bool dragging) {
    // Set first, because scheduleHide reads it to decide whether to start the timer.
    isDragging_ = dragging;
    hideTask_->stop();
    if (dragging)
        setVisible(true);
    else
        scheduleHide();
}

}  // namespace tavlen
