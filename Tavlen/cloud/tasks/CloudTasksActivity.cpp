/*
 * Keeps one grouping in step with two source lists. A replaced list goes through observe, which
 * stores both lists, subscribes to their items and refreshes at once; a change of a single item
 * goes through its hook to scheduleRefresh, which queues one refresh for the whole burst. Both
 * paths end in refresh, which rebuilds from the stored lists and emits only when the result
 * differs.
 */
#include "Tavlen/cloud/tasks/CloudTasksActivity.h"

#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace tavlen {

namespace {

bool isQueued(const CloudJobProgress& progress) { return progress.phase.kind == CloudJobPhase::Case::queued; }

}  // namespace

CloudTasksActivity::CloudTasksActivity(PellamGenerationActivity& generations, UpscaleJobList& upscales,
                                       QObject* parent)
    : QObject(parent), generationActivity_(generations), upscaleList_(upscales) {
    // Either list replaced: both current lists again. The connections name this object as their
    // context, so none of them outlives it.
    const auto relist = [this] { observe(generationActivity_.runs(), upscaleList_.jobs()); };
    lists_.push_back(connect(&generationActivity_, &PellamGenerationActivity::runsChanged, this, relist));
    lists_.push_back(connect(&upscaleList_, &UpscaleJobList::jobsChanged, this, relist));
    // The signals tell only of later replacements, so the lists that exist already are read here.
    relist();
}

CloudTasksActivity::~CloudTasksActivity() {
    // The hooks carry a bare pointer to this object, so they end before its members go.
    children_.clear();
    for (const auto& connection : lists_) disconnect(connection);
}

CloudTaskGrouping::Entry CloudTasksActivity::entry(const PellamMediaStatus& status) {
    const bool hasIssue = status.issue().has_value();
    CloudTaskSummary::Entry task;
    task.id = status.id();
    task.active = !hasIssue;
    // A status that waits for its refund stays active, but its last progress may still say queued,
    // so that case is ruled out. One with an issue can be queued here; the summary skips it as
    // inactive.
    task.queued = !status.waitingForRefund() && status.progress() && isQueued(*status.progress());
    task.attention = hasIssue;
    task.credits = status.credits();
    task.completed = false;
    return {status.owner(), task};
}

CloudTaskGrouping::Entry CloudTasksActivity::entry(const UpscaleJob& job) {
    CloudTaskSummary::Entry task;
    task.id = job.id;
    task.credits = job.request.credits;
    std::visit(
        [&task](const auto& state) {
            using S = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<S, UpscaleJob::Running>) {
                task.active = true;
                task.queued = isQueued(state.progress);
            } else if constexpr (std::is_same_v<S, UpscaleJob::Failed>) {
                task.attention = true;
            } else if constexpr (std::is_same_v<S, UpscaleJob::Cancelled>) {
                // Cancelled before anything was charged is over; otherwise the credits may be
                // spent, which the user should look at.
                task.attention = state.stop != PellamJobError::Stop::nothingCharged;
            } else {
                // The remaining case of the variant: neither active nor in need of attention, so
                // it adds only to completedCount.
                task.completed = true;
            }
        },
        job.state);
    return {job.owner, task};
}

CloudTaskGrouping CloudTasksActivity::makeGrouping() const {
    std::vector<CloudTaskGrouping::Entry> entries;
    entries.reserve(generations_.size() + upscales_.size());
    for (const auto& status : generations_)
        if (status) entries.push_back(entry(*status));
    for (const auto& job : upscales_)
        if (job) entries.push_back(entry(*job));
    return CloudTaskGrouping(entries);
}

void CloudTasksActivity::observe(Generations generations, Upscales upscales) {
    generations_ = std::move(generations);
    upscales_ = std::move(upscales);
    // Collected aside and swapped in whole; an item found in both the old and the new lists has
    // two hooks until then.
    std::vector<CloudTaskChangeHooks::Subscription> subscriptions;
    subscriptions.reserve(generations_.size() + upscales_.size());
    for (const auto& status : generations_)
        if (status) subscriptions.push_back(status->changeHooks().subscribe(&CloudTasksActivity::itemChanged, this));
    for (const auto& job : upscales_)
        if (job) subscriptions.push_back(job->changeHooks.subscribe(&CloudTasksActivity::itemChanged, this));
    // The previous lists' hooks end here (an item that is gone ends nothing).
    children_ = std::move(subscriptions);
    // Called directly, so grouping() is current when observe returns. A refresh queued earlier
    // still runs, and publishes nothing if the grouping is the same by then.
    refresh();
}

void CloudTasksActivity::postRefresh() {
    refreshScheduled_ = true;
    // Runs after the work in progress on the main thread, so it sees every change of this turn;
    // dropped with this object.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so an item change made by a slot of groupingChanged
            // queues another refresh instead of being lost.
            refreshScheduled_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void CloudTasksActivity::refresh() {
    CloudTaskGrouping next = makeGrouping();
    ++rebuilds_;
    // Of an item's progress, only whether it is queued enters the grouping, so a report that
    // merely moves a percentage ends here.
    if (next == grouping_) return;
    // Stored before the signal, because slots read the new value through grouping().
    grouping_ = std::move(next);
    emit groupingChanged();
}

}  // namespace tavlen
