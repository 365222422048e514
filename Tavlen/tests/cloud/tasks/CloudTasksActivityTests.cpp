// The task list's observable: the entry of every state of a media status and of an upscale job,
// one rebuild for a burst of item changes, publishing only real changes, new lists at once.
#include "Tavlen/tests/cloud/tasks/CloudTaskWorld.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tavlen {
namespace {

using tasktest::CloudTaskWorld;
using tasktest::mediaStatus;
using tasktest::owner;

// Checks how the task activity turns media statuses and upscale jobs into entries, and when it
// rebuilds and publishes its grouping. The first tests call the static entry() on single items;
// the later ones list items in a CloudTaskWorld and watch rebuildCount() and the groupingChanged
// signal. Two paths matter: adding or removing an item rebuilds within the call, while a change
// inside a listed item only schedules a refresh. Tests therefore call settle() or pumpUntil()
// before they expect an item change to show, and take their baseline counts after the setup has
// run.
struct Flags {
    bool active, queued, attention, completed;
};

void expectFlags(const CloudTaskSummary::Entry& entry, const Flags& want, const char* what) {
    EXPECT_EQ(entry.active, want.active) << what;
    EXPECT_EQ(entry.queued, want.queued) << what;
    EXPECT_EQ(entry.attention, want.attention) << what;
    EXPECT_EQ(entry.completed, want.completed) << what;
}

TEST(CloudTasksActivity, EntryOfEveryMediaStatusState) {
    mediatest::app();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        // Puts a freshly made status into the state under test; the order of the calls inside is
        // the order in which the status sees them.
        std::function<void(PellamMediaStatus&)> put;
        Flags want;
        std::optional<double> credits;
    };
    // Flags are in the order active, queued, attention, completed. Entries keep a quote of -3, and
    // it is the summary that treats a negative quote as none. A NaN is dropped here already, which
    // also keeps entries comparable, as a NaN never equals itself.
    const Case cases[] = {
        {"just made, no progress", [](auto&) {}, {true, false, false, false}, std::nullopt},
        {"uploading", [](auto& s) { s.setPhase(CloudJobPhase::uploading(0.4)); }, {true, false, false, false},
         std::nullopt},
        {"queued with a quote",
         [](auto& s) {
             s.setCredits(15);
             s.setPhase(CloudJobPhase::queued(2), 120);
         },
         {true, true, false, false}, 15},
        {"queued without a position", [](auto& s) { s.setPhase(CloudJobPhase::queued()); }, {true, true, false, false},
         std::nullopt},
        {"processing", [](auto& s) { s.setPhase(CloudJobPhase::processing()); }, {true, false, false, false},
         std::nullopt},
        {"waiting for a refund while its progress says queued",
         [](auto& s) {
             // The phase stays queued(1), yet the wait for a refund wins: the entry is active but
             // no longer queued.
             s.setPhase(CloudJobPhase::queued(1));
             s.setWaitingForRefund(true);
         },
         {true, false, false, false}, std::nullopt},
        {"waiting for a refund without a progress", [](auto& s) { s.setWaitingForRefund(true); },
         {true, false, false, false}, std::nullopt},
        {"an issue", [](auto& s) { s.setIssue("The download failed."); }, {false, false, true, false}, std::nullopt},
        {"an issue while its progress says queued",
         [](auto& s) {
             // The issue clears active but not queued, which still follows the phase. The summary
             // counts a queued task only while it is active, so this one adds to attention alone
             // and its quote of 4 is left out of the total.
             s.setCredits(4);
             s.setPhase(CloudJobPhase::queued(1));
             s.setIssue("Pellam stopped the job.");
         },
         {false, true, true, false}, 4},
        {"a negative quote is kept as it is", [](auto& s) { s.setCredits(-3); }, {true, false, false, false}, -3},
        {"a quote that is not a number is none", [nan](auto& s) { s.setCredits(nan); }, {true, false, false, false},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const auto status = mediaStatus(7);
        c.put(*status);
        const CloudTaskGrouping::Entry entry = CloudTasksActivity::entry(*status);
        EXPECT_EQ(entry.owner, owner(7)) << c.what;
        EXPECT_EQ(entry.task.id, status->id()) << c.what;
        expectFlags(entry.task, c.want, c.what);
        EXPECT_EQ(entry.task.credits, c.credits) << c.what;
    }
}

TEST(CloudTasksActivity, EntryOfEveryUpscaleJobState) {
    // The world only supplies the services here. The jobs are never listed or started, so no
    // worker runs and each state is set directly through end().
    CloudTaskWorld world;
    struct Case {
        const char* what;
        // Without a value the job keeps the state it was made in, which is running and preparing.
        std::optional<UpscaleJob::State> end;
        Flags want;
    };
    // Of the three cancellations only nothingCharged needs no attention. With alreadyStarted or
    // unknown a charge cannot be ruled out, so the task stays flagged for the user.
    const Case cases[] = {
        {"running, preparing", std::nullopt, {true, false, false, false}},
        {"failed", UpscaleJob::Failed{"The upload failed."}, {false, false, true, false}},
        {"cancelled before anything was charged", UpscaleJob::Cancelled{PellamJobError::Stop::nothingCharged},
         {false, false, false, false}},
        {"cancelled after the service started it", UpscaleJob::Cancelled{PellamJobError::Stop::alreadyStarted},
         {false, false, true, false}},
        {"cancelled without reaching the service", UpscaleJob::Cancelled{PellamJobError::Stop::unknown},
         {false, false, true, false}},
        {"done", UpscaleJob::Done{}, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        const auto job = world.makeJob(3, 24);
        if (c.end) job->end(*c.end, true);
        const CloudTaskGrouping::Entry entry = CloudTasksActivity::entry(*job);
        EXPECT_EQ(entry.owner, owner(3)) << c.what;
        EXPECT_EQ(entry.task.id, job->id) << c.what;
        expectFlags(entry.task, c.want, c.what);
        // The entry carries the credits whatever the state; leaving out tasks that are not active
        // is up to the summary.
        EXPECT_EQ(entry.task.credits, 24) << c.what << ": the request's credits in every state";
    }
}

// A running job in the queued phase, as its pipeline reports it; cancelled after the service
// named it, it ends as started there and needs attention.
TEST(CloudTasksActivity, EntryOfAnUpscaleQueuedAtTheService) {
    CloudTaskWorld world;
    // Set before start(), because the pipeline copies the script when it begins. It then reports
    // the id, next the two phases in order, and waits to be cancelled.
    world.script = {"srv-upscale-1", {CloudJobPhase::uploading(0.5), CloudJobPhase::queued(3)}};
    const auto job = world.listedJob(3);
    job->start();
    ASSERT_TRUE(CloudTaskWorld::pumpUntil([&] {
        // Gives null once the job has left the running state, so the condition is false then
        // instead of throwing as std::get would.
        const auto* running = std::get_if<UpscaleJob::Running>(&job->state);
        return running && running->progress.phase == CloudJobPhase::queued(3);
    }));
    expectFlags(CloudTasksActivity::entry(*job).task, {true, true, false, false}, "queued");
    // The job's state changes before the grouping does, since the refresh is deferred, so the
    // grouping needs a wait of its own.
    ASSERT_TRUE(CloudTaskWorld::pumpUntil([&] { return world.activity->grouping().summary.queuedCount == 1; }));

    // The stop request wakes the scripted pipeline, which throws PellamCancelled. Because it had
    // reported a job id by then, the job ends as alreadyStarted.
    job->cancelTask();
    ASSERT_TRUE(CloudTaskWorld::pumpUntil([&] { return !job->isRunning(); }));
    EXPECT_EQ(job->state, UpscaleJob::State(UpscaleJob::Cancelled{PellamJobError::Stop::alreadyStarted}));
    expectFlags(CloudTasksActivity::entry(*job).task, {false, false, true, false}, "cancelled once started");
    ASSERT_TRUE(CloudTaskWorld::pumpUntil([&] { return world.activity->grouping().summary.attentionCount == 1; }));
    EXPECT_EQ(world.activity->grouping().summary.activeCount, 0u);
}

TEST(CloudTasksActivity, HoldsTheCurrentListsRightAfterCreation) {
    // The world makes no activity of its own, so both lists are already filled when the one under
    // test is constructed.
    CloudTaskWorld world(false);
    const auto status = mediaStatus(7);
    world.generations.add(status);
    const auto job = world.listedJob(3);
    const CloudTasksActivity activity(world.generations, *world.upscales);
    ASSERT_EQ(activity.generations().size(), 1u);
    EXPECT_EQ(activity.generations()[0], status);
    ASSERT_EQ(activity.upscales().size(), 1u);
    EXPECT_EQ(activity.upscales()[0], job);
    // Generations come before upscales, whatever the numbers of their owners: 7 stands before 3
    // here.
    EXPECT_EQ(activity.grouping().summary.ids, (std::vector<platform::Uuid>{status->id(), job->id}));
    EXPECT_EQ(activity.grouping(), activity.makeGrouping());
    // The constructor's own rebuild is the only one; filling the lists earlier cost nothing.
    EXPECT_EQ(activity.rebuildCount(), 1u);
}

TEST(CloudTasksActivity, ANewListRebuildsAtOnce) {
    CloudTaskWorld world;
    EXPECT_EQ(world.activity->grouping(), CloudTaskGrouping());
    // The spy counts only signals sent after it is made, so each expected count below starts from
    // the empty list.
    QSignalSpy published(world.activity.get(), &CloudTasksActivity::groupingChanged);
    const auto status = mediaStatus(7);
    world.generations.add(status);
    EXPECT_EQ(published.count(), 1) << "no turn of the main loop needed";
    EXPECT_EQ(world.activity->grouping().summary.ids, (std::vector<platform::Uuid>{status->id()}));

    const auto job = world.listedJob(3);
    EXPECT_EQ(published.count(), 2);
    // The tasks have different owners, so each gets its own group. The groups follow the order of
    // the tasks and not the owners' numbers, so owner 3 comes second.
    ASSERT_EQ(world.activity->grouping().groups.size(), 2u);
    EXPECT_EQ(world.activity->grouping().groups[1].owner, owner(3));
}

TEST(CloudTasksActivity, AnIssueMovesATaskToAttentionAndDismissalRemovesIt) {
    CloudTaskWorld world;
    const auto status = mediaStatus(7);
    world.generations.add(status);
    EXPECT_EQ(world.activity->grouping().summary.activeCount, 1u);

    status->setIssue("The download failed.");
    // An issue is a change inside a listed item, so the grouping is still the old one until the
    // posted refresh has run.
    CloudTaskWorld::settle();
    EXPECT_EQ(world.activity->grouping().summary.activeCount, 0u);
    EXPECT_EQ(world.activity->grouping().summary.attentionCount, 1u);

    // Removal changes the list itself, so the expectations below hold without settling first.
    world.generations.remove(status.get());
    EXPECT_TRUE(world.activity->grouping().summary.ids.empty());
    EXPECT_TRUE(world.activity->grouping().groups.empty());
    // A removed item is not followed any more.
    const std::size_t rebuilds = world.activity->rebuildCount();
    // The test still owns the status, so it can change after its removal; only the activity's
    // interest in it has ended.
    status->setIssue("Another problem.");
    CloudTaskWorld::settle();
    EXPECT_EQ(world.activity->rebuildCount(), rebuilds);
}

TEST(CloudTasksActivity, EndedUpscaleJobsStayListed) {
    CloudTaskWorld world;
    const auto cancelled = world.listedJob(3);
    const auto finished = world.listedJob(3);
    cancelled->end(UpscaleJob::Cancelled{PellamJobError::Stop::nothingCharged}, true);
    finished->end(UpscaleJob::Done{}, false);
    CloudTaskWorld::settle();
    const CloudTaskSummary& summary = world.activity->grouping().summary;
    // The cancelled job adds to no count but keeps its place in the ids, because ending a job does
    // not take it off the list.
    EXPECT_EQ(summary.ids, (std::vector<platform::Uuid>{cancelled->id, finished->id}));
    EXPECT_EQ(summary.activeCount, 0u);
    EXPECT_EQ(summary.attentionCount, 0u);
    EXPECT_EQ(summary.completedCount, 1u);
}

TEST(CloudTasksActivity, TenChangesInOneTurnCostOneRebuild) {
    CloudTaskWorld world;
    std::vector<std::shared_ptr<PellamMediaStatus>> statuses;
    for (int i = 0; i < 6; ++i) {
        statuses.push_back(mediaStatus(7));
        world.generations.add(statuses.back());
    }
    std::vector<std::shared_ptr<UpscaleJob>> jobs;
    for (int i = 0; i < 4; ++i) jobs.push_back(world.listedJob(3));
    // Runs whatever the setup posted, so that the baseline below does not include a late refresh.
    CloudTaskWorld::settle();
    QSignalSpy published(world.activity.get(), &CloudTasksActivity::groupingChanged);
    const std::size_t before = world.activity->rebuildCount();

    // Six statuses and four jobs give ten changes from both kinds of item; all of them must share
    // a single refresh, and all ten end up queued.
    for (const auto& status : statuses) status->setPhase(CloudJobPhase::queued(2));
    for (const auto& job : jobs) {
        // What the job does when its pipeline reports a phase.
        auto& running = std::get<UpscaleJob::Running>(job->state);
        // Writing the state tells nobody; the activity learns of it through the changed callback
        // called next.
        running.progress = running.progress.moving(CloudJobPhase::queued(1), std::chrono::system_clock::now());
        job->changed(*job);
    }
    EXPECT_EQ(world.activity->rebuildCount(), before) << "nothing is rebuilt within the turn";
    CloudTaskWorld::settle();
    EXPECT_EQ(world.activity->rebuildCount(), before + 1);
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(world.activity->grouping().summary.queuedCount, 10u);
}

// Every upscale job is followed on its own: its change alone refreshes, and a job no longer
// listed is not followed any more.
TEST(CloudTasksActivity, UpscaleJobsAreFollowedOneByOne) {
    CloudTaskWorld world;
    const auto kept = world.listedJob(3);
    const auto dropped = world.listedJob(4);
    CloudTaskWorld::settle();
    struct Case {
        const char* what;
        std::shared_ptr<UpscaleJob> job;
        bool dropFirst;
        // How many rebuilds the change must add to the count taken just before it.
        std::size_t rebuilds;
    };
    const Case cases[] = {
        {"a listed job", kept, false, 1},
        {"a job taken off the list", dropped, true, 0},
    };
    for (const Case& c : cases) {
        // Removal rebuilds at once, so it comes before the baseline is taken; otherwise its own
        // rebuild would be counted as a reaction to the change.
        if (c.dropFirst) world.upscales->remove(*c.job);
        CloudTaskWorld::settle();
        const std::size_t before = world.activity->rebuildCount();
        auto& running = std::get<UpscaleJob::Running>(c.job->state);
        running.progress = running.progress.moving(CloudJobPhase::queued(1), std::chrono::system_clock::now());
        // The callback may be empty once the job is off the list, so it is tested before the call.
        if (c.job->changed) c.job->changed(*c.job);
        CloudTaskWorld::settle();
        EXPECT_EQ(world.activity->rebuildCount(), before + c.rebuilds) << c.what;
    }
    // Both jobs are in the queued phase by now, but only the kept one is still listed.
    EXPECT_EQ(world.activity->grouping().summary.queuedCount, 1u);
}

TEST(CloudTasksActivity, AChangeThatLeavesEveryEntryPublishesNothing) {
    CloudTaskWorld world;
    const auto status = mediaStatus(7);
    status->setPhase(CloudJobPhase::uploading(0.3));
    world.generations.add(status);
    QSignalSpy published(world.activity.get(), &CloudTasksActivity::groupingChanged);
    const std::size_t before = world.activity->rebuildCount();
    // Neither the upload fraction nor the model title is part of an entry: at 0.3 and at 0.45 the
    // task is simply active. The activity still has to rebuild to find that out, so the rebuild
    // count rises by one while nothing is published.
    status->setPhase(CloudJobPhase::uploading(0.45));
    status->setModelTitle("Veo Pro");
    CloudTaskWorld::settle();
    EXPECT_EQ(world.activity->rebuildCount(), before + 1);
    EXPECT_EQ(published.count(), 0);
}

// New lists refresh at once even while a deferred refresh waits; that one still runs later and
// finds nothing changed.
TEST(CloudTasksActivity, NewListsDoNotWaitForAPendingRefresh) {
    CloudTaskWorld world;
    const auto first = mediaStatus(7);
    world.generations.add(first);
    QSignalSpy published(world.activity.get(), &CloudTasksActivity::groupingChanged);
    const std::size_t before = world.activity->rebuildCount();
    // Schedules a refresh that must still be waiting when the second status is added, so there is
    // no settle() in between.
    first->setCredits(8);
    const auto second = mediaStatus(7);
    world.generations.add(second);
    EXPECT_EQ(world.activity->rebuildCount(), before + 1);
    EXPECT_EQ(published.count(), 1);
    // The immediate rebuild reads every listed item afresh, so it already includes the first
    // status's new quote of 8. The second status has no quote.
    EXPECT_EQ(world.activity->grouping().summary.estimatedCredits, 8);
    CloudTaskWorld::settle();
    // The waiting refresh is the second rebuild. It finds the same grouping, so the signal count
    // stays at 1.
    EXPECT_EQ(world.activity->rebuildCount(), before + 2);
    EXPECT_EQ(published.count(), 1);
}

TEST(CloudTasksActivity, APendingRefreshDiesWithTheActivity) {
    CloudTaskWorld world;
    const auto status = mediaStatus(7);
    world.generations.add(status);
    status->setCredits(3);
    const auto job = world.listedJob(3);
    job->changed(*job);
    // Destroyed while the refresh asked for by the status and the job is still waiting. Both lists
    // and their items outlive the activity, so its connections to them must end with it.
    world.activity.reset();
    CloudTaskWorld::settle();
    // A second round of changes, now from items whose follower is gone; a callback still bound to
    // the activity would use freed memory here.
    status->setCredits(4);
    job->changed(*job);
    world.generations.add(mediaStatus(8));
    CloudTaskWorld::settle();
    // Getting this far is the check, as there is no activity left whose state could be compared.
    SUCCEED() << "nothing reached the destroyed activity";
}

}  // namespace
}  // namespace tavlen
