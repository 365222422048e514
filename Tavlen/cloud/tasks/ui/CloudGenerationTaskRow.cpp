/*
 * Presents one media status as a row of the cloud task list, redrawn whenever the status reports a
 * change. Fields, status label and details are each read afresh from the status, which the row
 * keeps alive through shared ownership. Label and details test the issue first, then the refund,
 * then the progress, so they agree on the state shown. Only a status with an issue offers a
 * dismiss button, which removes it from the activity.
 */
#include "Tavlen/cloud/tasks/ui/CloudGenerationTaskRow.h"

#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/progress/CloudPhaseClock.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskPhaseView.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskStyle.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <utility>

namespace tavlen {

CloudGenerationTaskRow::CloudGenerationTaskRow(std::shared_ptr<PellamMediaStatus> run,
                                               PellamGenerationActivity& activity, Now now, QWidget* parent)
    : CloudTaskRow(parent), run_(std::move(run)), activity_(activity), now_(std::move(now)) {
    // An empty clock function is replaced once here, so the phase view and the phase clock always
    // receive one they can call.
    if (!now_) now_ = [] { return CloudTaskViewServices::Clock::now(); };
    setObjectName("cloud-task-generation-row");
    connect(run_.get(), &PellamMediaStatus::changed, this, [this] { redraw(); });
    // The signal covers later changes only; this draws the state the status has now.
    redraw();
}

CloudTaskRow::Fields CloudGenerationTaskRow::currentFields() const {
    PerfCounters::countBody("CloudGenerationTaskRow");
    return {run_->title(), run_->modelTitle(), run_->mediaKind(), run_->credits(), run_->issue()};
}

QWidget* CloudGenerationTaskRow::makeStatus(QWidget* parent) {
    // Wins over a pending refund and over progress, both of which the status may still hold.
    if (run_->issue()) {
        auto* label = new QLabel(uiText("Needs attention"), parent);
        CloudTaskStyle::makeAttention(label);
        return label;
    }
    QLabel* label = nullptr;
    if (run_->waitingForRefund()) label = new QLabel(uiText("Waiting for refund"), parent);
    else if (!run_->progress()) label = new QLabel(uiText("Preparing"), parent);
    else label = new CloudTaskPhaseView(*run_->progress(), now_, parent);
    CloudTaskStyle::makeSecondary(label);
    return label;
}

QWidget* CloudGenerationTaskRow::makeDetails(QWidget* parent) {
    if (!run_->issue()) {
        QLabel* line = nullptr;
        if (run_->waitingForRefund()) {
            line = new QLabel(uiText("Waiting for refund"), parent);
        } else if (run_->progress()) {
            line = new QLabel(parent);
            line->setObjectName("cloud-task-phase-clock");
            auto* clock = new CloudPhaseClock(*run_->progress(), "", line, now_);
            // The connection below is made after the clock exists and cannot deliver its first
            // text, so that is set by hand.
            line->setText(clock->text());
            connect(clock, &CloudPhaseClock::textChanged, line, &QLabel::setText);
        }
        // Without a pending refund or progress there is no line, and the null returned means no
        // details; the status label already says the task is preparing.
        if (line) CloudTaskStyle::makeSecondary(line);
        return line;
    }
    auto* box = new QWidget(parent);
    auto* buttons = new QHBoxLayout(box);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* dismiss = new QPushButton(uiText("Dismiss"), box);
    dismiss->setObjectName("cloud-task-dismiss");
    instantHelp(dismiss, std::string("Dismiss this task"));
    connect(dismiss, &QPushButton::clicked, this, &CloudGenerationTaskRow::dismiss);
    buttons->addWidget(dismiss);
    // Takes up the spare width, so the button keeps its own size at the leading edge.
    buttons->addStretch(1);
    return box;
}

void CloudGenerationTaskRow::dismiss() {
    // The problem may have gone meanwhile; then the item stays.
    if (!run_->issue()) return;
    activity_.remove(run_.get());
}

}  // namespace tavlen
