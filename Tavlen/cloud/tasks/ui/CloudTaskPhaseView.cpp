/*
 * Shows one job phase as label text, with a timer that runs while the phase is processing. The
 * constructor and later updates both pass through setProgress, which stores the progress, settles
 * the timer and ends in tick; tick makes the text for the current time.
 */
#include "Tavlen/cloud/tasks/ui/CloudTaskPhaseView.h"

#include "Tavlen/media/perf/PerfCounters.h"
#include "model/project/Localized.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace tavlen {

CloudTaskPhaseView::CloudTaskPhaseView(CloudJobProgress progress, Now now, QWidget* parent)
    : QLabel(parent), progress_(std::move(progress)), now_(std::move(now)) {
    // The clock must be set before setProgress below, whose tick calls it; calling an empty
    // function throws.
    if (!now_) now_ = [] { return Clock::now(); };
    setObjectName("cloud-task-phase");
    setTextFormat(Qt::PlainText);
    timer_.setInterval(intervalMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &CloudTaskPhaseView::tick);
    setProgress(progress_);
}

QString CloudTaskPhaseView::textAt(const CloudJobProgress& progress, Clock::time_point at) {
    if (progress.phase.kind != CloudJobPhase::Case::processing) return QString::fromStdString(progress.title(at));
    double seconds = std::chrono::duration<double>(at - progress.phaseStarted).count();
    if (!(seconds > 0)) seconds = 0;  // a start in the future, or not a number
    return QString::fromStdString(localizedFormat("Processing %@", CloudJobProgress::clockText(seconds)));
}

void CloudTaskPhaseView::setProgress(const CloudJobProgress& progress) {
    progress_ = progress;
    // Only the processing clock ticks; the other phase texts change with the task.
    const bool processing = progress_.phase.kind == CloudJobPhase::Case::processing;
    // Starting a running timer restarts its second, so frequent updates would keep delaying the
    // next tick.
    if (processing && !timer_.isActive()) timer_.start();
    if (!processing) timer_.stop();
    tick();
}

void CloudTaskPhaseView::tick() {
    PerfCounters::countBody("CloudTaskPhaseView");
    const QString next = textAt(progress_, now_());
    if (next != text()) setText(next);
}

}  // namespace tavlen
