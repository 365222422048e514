/*
 * Keeps a progress text current: the timer and setProgress both go through tick, which signals
 * only after comparing strings.
 */
#include "Tavlen/cloud/progress/CloudPhaseClock.h"

#include "Tavlen/media/perf/PerfCounters.h"

#include <utility>

namespace tavlen {

CloudPhaseClock::CloudPhaseClock(CloudJobProgress progress, std::string prefix, QObject* parent, Now now)
    : QObject(parent), progress_(std::move(progress)), prefix_(std::move(prefix)), now_(std::move(now)) {
    if (!now_) now_ = [] { return Clock::now(); };
    timer_.setInterval(intervalMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &CloudPhaseClock::tick);
    // Fills text_ before the constructor returns; a signal emitted here has no outside receiver
    // yet.
    tick();
    timer_.start();
}

void CloudPhaseClock::setProgress(const CloudJobProgress& progress) {
    if (progress == progress_) return;
    progress_ = progress;
    // The timer is not restarted, so the next timed tick may follow within less than a second.
    tick();
}

void CloudPhaseClock::tick() {
    PerfCounters::countBody("CloudPhaseClock");
    // The text is made once per tick and shown as is, not looked up again.
    QString next = QString::fromStdString(prefix_ + label(now_()));
    if (next == text_) return;
    text_ = std::move(next);
    emit textChanged(text_);
}

}  // namespace tavlen
