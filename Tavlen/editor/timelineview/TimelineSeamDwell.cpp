/*
 * Runs a callback once a single-shot timer has expired over an unchanged seam; hover starts or
 * restarts that timer and cancel drops the wait.
 */
#include "Tavlen/editor/timelineview/TimelineSeamDwell.h"

#include <utility>

namespace tavlen {

TimelineSeamDwell::TimelineSeamDwell(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(kDwellMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!seam_) return;
        const TimelineSeam seam = *seam_;
        // Both members are emptied before the call, so the callback can start a new wait through
        // hover without it being wiped afterwards.
        auto perform = std::move(perform_);
        seam_.reset();
        perform_ = nullptr;
        if (perform) perform(seam);
    });
}

void TimelineSeamDwell::hover(const std::optional<TimelineSeam>& seam, std::function<void(TimelineSeam)> perform) {
    if (!seam) {
        cancel();
        return;
    }
    perform_ = std::move(perform);
    if (seam_ == seam && timer_.isActive()) return;
    seam_ = seam;
    timer_.start();
}

void TimelineSeamDwell::cancel() {
    timer_.stop();
    seam_.reset();
    perform_ = nullptr;
}

}  // namespace tavlen
