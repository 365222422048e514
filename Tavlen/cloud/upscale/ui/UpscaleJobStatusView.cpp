/*
 * Shows one upscale job as one of two boxes: a running box with phase, cost and Cancel, or an
 * ended box with a sentence and the buttons that fit the ending. Both are built once in the
 * constructor; after that refresh() alone decides what is visible, reading the job's state each
 * time the list reports a change to this job. The job is held weakly and locked for each use, so
 * the view does not prolong its life. Buttons change nothing here directly: they act on the list
 * or its activity.
 */
#include "Tavlen/cloud/upscale/ui/UpscaleJobStatusView.h"

#include "Tavlen/cloud/progress/CloudPhaseClock.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/UpscaleValues.h"
#include "Tavlen/cloud/upscale/ui/UpscalePanelRows.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "core/coding/CreditText.h"
#include "model/project/Localized.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlen {

namespace {

QString statusQ(const std::string& text) { return QString::fromStdString(text); }

QPushButton* statusSmallButton(const std::string& looked, QWidget* parent) {
    auto* b = new QPushButton(statusQ(looked), parent);
    QFont f = b->font();
    // The size is 85% of the inherited one but at least 7 points: 10 becomes 8.5, while 8 would
    // give 6.8 and is raised to 7.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.85));
    b->setFont(f);
    // Without this, a button inside a dialog could become the one that Return presses.
    b->setAutoDefault(false);
    return b;
}

QVBoxLayout* statusStack(QWidget* box) {
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    return column;
}

// Covers each way a cancellation can end, since only the first means that no credits were spent.
// There is no default case, so a compiler can warn when a new value is added; a value outside the
// three gives an empty sentence.
QString statusStopText(PellamJobError::Stop stop) {
    switch (stop) {
        case PellamJobError::Stop::nothingCharged: return statusQ(localized("Upscale cancelled."));
        case PellamJobError::Stop::alreadyStarted:
            return statusQ(localized("Pellam had already started it, so it could not be cancelled: the credits are spent "
                                "and the result will appear in your Pellam library."));
        case PellamJobError::Stop::unknown:
            return statusQ(localized("Orvik could not reach Pellam to cancel it; it may still finish and appear in your "
                                "Pellam library."));
    }
    return {};
}

}  // namespace

// The id is copied out of the job because the weak pointer may expire, while matching list signals
// and setting the compare target still need it. A null job is accepted: it gets a default id and
// both boxes stay hidden.
UpscaleJobStatusView::UpscaleJobStatusView(UpscaleJobList& list, const std::shared_ptr<UpscaleJob>& job,
                                           QWidget* parent, std::function<std::chrono::system_clock::time_point()> now)
    : QWidget(parent), list_(list), job_(job), id_(job ? job->id : platform::Uuid()), now_(std::move(now)) {
    setObjectName("UpscaleJobStatusView");
    auto* column = statusStack(this);

    running_ = new QWidget(this);
    auto* runningColumn = statusStack(running_);
    auto* phaseRow = new QHBoxLayout;
    phaseRow->setSpacing(6);
    phaseRow->addWidget(new UpscaleSpinner(11, running_), 0, Qt::AlignVCenter);
    phase_ = upscaleCaption({}, running_, false);
    // The model's title and the phase clock can be wider than the inspector: the line wraps
    // rather than widening the column past its edge.
    phase_->setWordWrap(true);
    phaseRow->addWidget(phase_, 1);
    runningColumn->addLayout(phaseRow);
    keyPrompt_ = upscaleCaption(statusQ(localized(keyPromptText)), running_);
    keyPrompt_->setWordWrap(true);
    runningColumn->addWidget(keyPrompt_);
    auto* costRow = new QHBoxLayout;
    cost_ = upscaleCaption({}, running_);
    costRow->addWidget(cost_, 0, Qt::AlignVCenter);
    costRow->addStretch(1);
    cancel_ = statusSmallButton(localized("Cancel"), running_);
    costRow->addWidget(cancel_);
    runningColumn->addLayout(costRow);
    hint_ = upscaleCaption(statusQ(localized("You can keep editing. The compare window opens when it is done.")), running_);
    hint_->setWordWrap(true);
    runningColumn->addWidget(hint_);
    column->addWidget(running_);

    ended_ = new QWidget(this);
    auto* endedColumn = statusStack(ended_);
    end_ = upscaleCaption({}, ended_);
    end_->setWordWrap(true);
    endedColumn->addWidget(end_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    dismiss_ = statusSmallButton(localized("Dismiss"), ended_);
    compare_ = statusSmallButton(localized("Compare…"), ended_);
    discard_ = statusSmallButton(localized("Discard"), ended_);
    InspectorWidgets::help(discard_, "Forget this result; the file stays on disk");
    buttons->addWidget(dismiss_);
    buttons->addWidget(compare_);
    buttons->addWidget(discard_);
    buttons->addStretch(1);
    endedColumn->addLayout(buttons);
    column->addWidget(ended_);

    // Three buttons share one action: they differ in the state that shows them, and each ends with
    // the job leaving the list.
    connect(cancel_, &QPushButton::clicked, this, [this] { removeJob(); });
    connect(dismiss_, &QPushButton::clicked, this, [this] { removeJob(); });
    connect(discard_, &QPushButton::clicked, this, [this] { removeJob(); });
    connect(compare_, &QPushButton::clicked, this, [this] {
        // Another compare target gives way; the same one stays as it is.
        list_.activity().setCompare(UpscaleCompareTarget{UpscaleCompareTarget::Kind::job, id_});
    });
    // The signal carries the id of whichever job changed, so changes to the others are skipped
    // here.
    connect(&list_, &UpscaleJobList::jobChanged, this, [this](const platform::Uuid& changed) {
        if (changed == id_) refresh();
    });
    // The signal reports later changes only, so the state the job already has must be drawn now.
    refresh();
}

UpscaleJobStatusView::~UpscaleJobStatusView() = default;

void UpscaleJobStatusView::removeJob() {
    // The list keeps a running task alive after this; it ends without this view.
    if (const auto job = job_.lock()) list_.remove(*job);
}

// Redraws everything from the job's current state and may be called at any time. It must undo what
// an earlier state left behind, since the widgets are reused.
void UpscaleJobStatusView::refresh() {
    PerfCounters::countBody("UpscaleJobStatusView");
    const std::shared_ptr<UpscaleJob> job = job_.lock();
    // The job may have been dropped while this widget still exists; an empty view is shown then.
    if (!job) {
        running_->hide();
        ended_->hide();
        return;
    }
    const auto* running = std::get_if<UpscaleJob::Running>(&job->state);
    running_->setVisible(running != nullptr);
    ended_->setVisible(running == nullptr);
    if (running) {
        // The clock is made on the first running refresh and kept for later ones, which hand it
        // the new progress. The tier title in front of its text is fixed when it is made.
        if (!clock_) {
            clock_ = new CloudPhaseClock(running->progress, job->request.tier.title + " · ",
                                         this, now_);
            connect(clock_, &CloudPhaseClock::textChanged, phase_, &QLabel::setText);
        } else {
            clock_->setProgress(running->progress);
        }
        // The connection covers later changes of the text; the present one has to be set by hand.
        phase_->setText(clock_->text());
        keyPrompt_->setVisible(job->keyPrompt);
        // Length is in seconds: a range from 2 to 8.5 gives 6.5. Each pass replaces the first
        // placeholder left, so length comes before credits, and a translation with fewer
        // placeholders is left as it is.
        const double length = job->request.range.end - job->request.range.start;
        QString cost = statusQ(localized("%@ s · %@ credits"));
        const QString values[] = {statusQ(oneDecimal(length)), statusQ(formatCredits(job->request.credits))};
        for (const QString& v : values) {
            const int at = cost.indexOf(QStringLiteral("%@"));
            if (at >= 0) cost.replace(at, 2, v);
        }
        cost_->setText(cost);
        return;
    }
    if (clock_) {
        // Deletion waits for the event loop, so a clock that is still on the call stack stays
        // valid. Clearing the pointer lets a later running state make a new one.
        clock_->deleteLater();
        clock_ = nullptr;
    }
    // All three are hidden first, so each ending below needs to show just its own buttons and none
    // remain from an earlier one.
    dismiss_->hide();
    compare_->hide();
    discard_->hide();
    if (const auto* failed = std::get_if<UpscaleJob::Failed>(&job->state)) {
        QString text = statusQ(localized("Upscale failed: %@"));
        if (const int at = text.indexOf(QStringLiteral("%@")); at >= 0) text.replace(at, 2, upscaleShownText(failed->message));
        end_->setText(text);
        setUpscaleInk(end_, UpscaleInk::red);
        dismiss_->show();
    } else if (const auto* cancelled = std::get_if<UpscaleJob::Cancelled>(&job->state)) {
        end_->setText(statusStopText(cancelled->stop));
        setUpscaleInk(end_, UpscaleInk::secondary);
        dismiss_->show();
    } else {
        // Reached by any state that is not running, failed or cancelled, so a new kind of state
        // would also be shown as a finished upscale unless it gets its own branch above.
        end_->setText(statusQ(localized("Upscaled. Compare it, then decide.")));
        setUpscaleInk(end_, UpscaleInk::primary);
        compare_->show();
        discard_->show();
    }
}

}  // namespace tavlen
