/*
 * Turns one upscale job into what its row shows: the fields, a status label and the details. Each
 * is worked out afresh from the job, mostly from the variant job_->state, so a redraw on the
 * list's jobChanged is enough to follow the job from running to done, failed or cancelled. While
 * it runs, status and details are phase texts made from its progress and the row's clock;
 * afterwards the details hold buttons, whose clicks go to the job list or its activity.
 */
#include "Tavlen/cloud/tasks/ui/CloudUpscaleTaskRow.h"

#include "Tavlen/cloud/progress/CloudPhaseClock.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskPhaseView.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskStyle.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <utility>
#include <variant>

namespace tavlen {

namespace {

// Joins one lambda per job state into a single overloaded visitor for std::visit; the guide below
// deduces the lambda types. No case takes a generic argument, so a new state in the variant stops
// the build here until each visit handles it.
template <class... Cases>
struct UpscaleRowVisit : Cases... {
    using Cases::operator()...;
};
template <class... Cases>
UpscaleRowVisit(Cases...) -> UpscaleRowVisit<Cases...>;

QPushButton* upscaleRowButton(const QString& title, const char* name, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

CloudUpscaleTaskRow::CloudUpscaleTaskRow(std::shared_ptr<UpscaleJob> job, UpscaleJobList& list, Now now,
                                         QWidget* parent)
    : CloudTaskRow(parent), job_(std::move(job)), list_(list), now_(std::move(now)) {
    // Calling an empty std::function throws, and both phase texts are handed now_, so it is filled
    // before the first drawing.
    if (!now_) now_ = [] { return CloudTaskViewServices::Clock::now(); };
    setObjectName("cloud-task-upscale-row");
    // The list announces changes of any of its jobs, hence the comparison of ids. With the row as
    // context object, Qt drops the connection when the row is destroyed.
    connect(&list_, &UpscaleJobList::jobChanged, this, [this](const platform::Uuid& id) {
        if (id == job_->id) redraw();
    });
    // Comes last because the overrides below read job_ and now_, and virtual calls reach them only
    // once the base constructor has finished.
    redraw();
}

std::string CloudUpscaleTaskRow::alreadyStartedText() {
    return localized("Pellam had already started it, so it could not be cancelled: the credits are spent and the "
                     "result will appear in your Pellam library.");
}

std::string CloudUpscaleTaskRow::unknownStopText() {
    return localized("Orvik could not reach Pellam to cancel it; it may still finish and appear in your Pellam library.");
}

CloudTaskRow::Fields CloudUpscaleTaskRow::currentFields() const {
    PerfCounters::countBody("CloudUpscaleTaskRow");
    Fields fields;
    fields.title = job_->title;
    fields.model = job_->request.tier.title;
    fields.mediaKind = CloudTaskMediaKind::video;
    // What was charged once there is an outcome, else the quote.
    fields.credits = job_->outcome ? job_->outcome->creditsCharged : job_->request.credits;
    // The issue text, or none. A failure gives its own message; a cancelled job gives one only
    // when credits were or may have been spent, so nothingCharged leaves the row without an issue
    // while unknown warns that the result may still appear.
    fields.issue = std::visit(UpscaleRowVisit{
                                  [](const UpscaleJob::Running&) -> std::optional<std::string> { return std::nullopt; },
                                  [](const UpscaleJob::Done&) -> std::optional<std::string> { return std::nullopt; },
                                  [](const UpscaleJob::Failed& failed) -> std::optional<std::string> {
                                      return failed.message;
                                  },
                                  [](const UpscaleJob::Cancelled& cancelled) -> std::optional<std::string> {
                                      switch (cancelled.stop) {
                                      case PellamJobError::Stop::nothingCharged: return std::nullopt;
                                      case PellamJobError::Stop::alreadyStarted: return alreadyStartedText();
                                      case PellamJobError::Stop::unknown: return unknownStopText();
                                      }
                                      // The cases above all return; this covers a value outside
                                      // them, so the lambda cannot run off its end.
                                      return std::nullopt;
                                  },
                              },
                              job_->state);
    return fields;
}

QWidget* CloudUpscaleTaskRow::makeStatus(QWidget* parent) {
    // Each lambda names QLabel* as its result because std::visit needs one common type, and the
    // running case creates a CloudTaskPhaseView.
    QLabel* label = std::visit(
        UpscaleRowVisit{
            [&](const UpscaleJob::Running& running) -> QLabel* {
                return new CloudTaskPhaseView(running.progress, now_, parent);
            },
            [&](const UpscaleJob::Done&) -> QLabel* { return new QLabel(uiText("Completed"), parent); },
            [&](const UpscaleJob::Failed&) -> QLabel* { return new QLabel(uiText("Needs attention"), parent); },
            [&](const UpscaleJob::Cancelled&) -> QLabel* { return new QLabel(uiText("Stopped"), parent); },
        },
        job_->state);
    // Only a failure gets the attention style. A cancelled job stays secondary even if it was
    // charged; the issue text tells that.
    if (std::holds_alternative<UpscaleJob::Failed>(job_->state)) CloudTaskStyle::makeAttention(label);
    else CloudTaskStyle::makeSecondary(label);
    return label;
}

QWidget* CloudUpscaleTaskRow::makeDetails(QWidget* parent) {
    if (const auto* running = std::get_if<UpscaleJob::Running>(&job_->state)) {
        auto* line = new QLabel(parent);
        line->setObjectName("cloud-task-phase-clock");
        auto* clock = new CloudPhaseClock(running->progress, "", line, now_);
        // Set once by hand, since the connection made next carries only later changes and the line
        // would stay blank until the first of them.
        line->setText(clock->text());
        connect(clock, &CloudPhaseClock::textChanged, line, &QLabel::setText);
        CloudTaskStyle::makeSecondary(line);
        return line;
    }
    auto* box = new QWidget(parent);
    auto* buttons = new QHBoxLayout(box);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    if (std::holds_alternative<UpscaleJob::Done>(job_->state)) {
        auto* compare = upscaleRowButton(uiText("Compare…"), "cloud-task-compare", box);
        instantHelp(compare, std::string("Compare the original and upscaled video"));
        connect(compare, &QPushButton::clicked, this, &CloudUpscaleTaskRow::compare);
        buttons->addWidget(compare);
    }
    auto* dismiss = upscaleRowButton(uiText("Dismiss"), "cloud-task-dismiss", box);
    instantHelp(dismiss, std::string("Dismiss this task"));
    connect(dismiss, &QPushButton::clicked, this, &CloudUpscaleTaskRow::dismiss);
    buttons->addWidget(dismiss);
    buttons->addStretch(1);
    return box;
}

// The list takes the job by reference; the row's own shared_ptr keeps that job alive for as long
// as the row exists.
void CloudUpscaleTaskRow::dismiss() { list_.remove(*job_); }

void CloudUpscaleTaskRow::compare() {
    // The list's upscale activity holds the compare target, which brings up the compare window.
    list_.activity().setCompare(UpscaleCompareTarget{UpscaleCompareTarget::Kind::job, job_->id});
}

}  // namespace tavlen
