// The application's one list of upscale jobs, on jobs whose pipeline the test holds: removal
// of running and finished jobs, the lookup by original file, the closing of a project, the
// compare window a finished panel job asks for, and the list's own end.
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/tests/cloud/upscale/UpscaleJobTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace upscaletest;
using Job = UpscaleJob;
using Stop = PellamJobError::Stop;
using Target = UpscaleCompareTarget;

// One list on its own activity (the application's is shared by every test otherwise).
struct ListWorld : JobWorld {
    // The activity stands before the list because the list is built on a reference to it. Members
    // are destroyed in reverse order, so the list also goes while its activity still exists.
    UpscaleActivity activity;
    UpscaleJobList list{activity, services};
    int listChanges = 0;
    std::vector<platform::Uuid> jobChanges;

    ListWorld() {
        // Both connections have no receiver object, so Qt calls them directly inside the emit. A
        // test can therefore compare the counters right after a call such as remove, without
        // turning the main loop.
        QObject::connect(&list, &UpscaleJobList::jobsChanged, [this] { ++listChanges; });
        QObject::connect(&list, &UpscaleJobList::jobChanged, [this](const platform::Uuid& id) { jobChanges.push_back(id); });
    }

    // Makes a job without listing or starting it. The test then chooses between append, which
    // leaves the job unstarted, and add, which also runs it. Two calls with the same path give two
    // jobs with different ids.
    std::shared_ptr<Job> make(const std::string& original = "/media/Holiday.mov", std::uint64_t generation = 1) {
        return Job::make(services, requestFor(original, 5), "Holiday", {}, ownerOf(generation), Job::ApprovedInPanel{});
    }
    // A panel job listed and run to its end.
    std::shared_ptr<Job> finished(bool showsCompareWhenDone = false, std::uint64_t generation = 1) {
        const auto job = make("/media/Holiday.mov", generation);
        list.add(job, showsCompareWhenDone);
        // The wait has to come before succeed. An end set earlier would let the run pass straight
        // through, and waitInside could then miss it and give up after 30 seconds.
        EXPECT_TRUE(pipeline.waitInside());
        pipeline.succeed(outcomeCharging(5));
        EXPECT_TRUE(pumpUntil([&] { return ended(*job); }));
        return job;
    }
    std::vector<platform::Uuid> listedIDs() const {
        std::vector<platform::Uuid> ids;
        for (const auto& job : list.jobs()) ids.push_back(job->id);
        return ids;
    }
};

// A job is compared by its id, so the target stays comparable after the job has left the list.
Target jobTarget(const Job& job) { return Target{Target::Kind::job, job.id}; }
Target clipTarget() { return Target{Target::Kind::clip, platform::Uuid::random()}; }

// Removal takes the job off the list at once but leaves its end to the task. The job id decides
// what the 5 held credits become: without one they go back and 0 is spent, with one all 5 stay
// counted.
TEST(UpscaleJobList, ARunningJobRemovedLeavesAtOnceAndEndsLater) {
    struct Case {
        const char* name;
        bool submitted;
        Stop stop;
        double spentAfter;
    };
    for (const Case c : {Case{"before the service named it", false, Stop::nothingCharged, 0},
                         Case{"after the service named it", true, Stop::alreadyStarted, 5}}) {
        SCOPED_TRACE(c.name);
        ListWorld w;
        auto job = w.make();
        std::optional<Job::State> endedAs;
        // The end is noted in a local variable because the test gives up its own pointer to the
        // job before that end arrives.
        job->onEnded = [&](Job& j) { endedAs = j.state; };
        w.list.add(job, true);
        ASSERT_TRUE(w.pipeline.waitInside());
        if (c.submitted) w.pipeline.submit("job-3");
        // Taken before the removal, so the test can tell later whether anything still owns the
        // job.
        const std::weak_ptr<Job> weak = job;
        const int changesBefore = w.listChanges;

        // No end was given to the pipeline, so the cancelled run leaves its wait by throwing
        // PellamCancelled.
        w.list.remove(*job);
        EXPECT_TRUE(w.list.jobs().empty());
        EXPECT_EQ(w.listChanges, changesBefore + 1);
        EXPECT_TRUE(job->isRunning());  // ended by its task, not here
        // From here the job lives through its running task alone, and it must still get as far as
        // calling onEnded.
        job.reset();
        w.jobChanges.clear();

        ASSERT_TRUE(pumpUntil([&] { return endedAs.has_value(); }));
        EXPECT_EQ(*endedAs, Job::State(Job::Cancelled{c.stop}));
        EXPECT_NEAR(w.spent(), c.spentAfter, 1e-9);
        EXPECT_TRUE(w.jobChanges.empty());  // no longer listed, no longer announced
        // The job was added with the wish to show its compare, but a cancelled job has no result
        // to offer.
        EXPECT_FALSE(w.activity.compare());
        drainMain();
        EXPECT_TRUE(weak.expired());  // the task let go of it once it had ended
        EXPECT_EQ(w.list.runningTaskCount(), 0u);
    }
}

// Removing a finished job may reset the compare target when that target names this very job. The
// open panel, other targets and the credits already spent stay as they were.
TEST(UpscaleJobList, RemovingAFinishedJobClearsOnlyItsOwnCompareTarget) {
    struct Case {
        const char* name;
        int compare;  // 0: this job, 1: another job, 2: a clip
        bool cleared;
    };
    for (const Case c : {Case{"this job", 0, true}, Case{"another job", 1, false}, Case{"a clip", 2, false}}) {
        SCOPED_TRACE(c.name);
        ListWorld w;
        const auto other = w.make();
        // Appended and not started, so this job holds no credits and does not compete for the one
        // scripted pipeline.
        w.list.append(other);
        const auto job = w.finished();
        const Target target = c.compare == 0 ? jobTarget(*job) : c.compare == 1 ? jobTarget(*other) : clipTarget();
        const UpscalePanelTarget panel{platform::Uuid::random()};
        w.activity.setCompare(target);
        w.activity.setPanel(panel);
        const double spent = w.spent();

        w.list.remove(*job);
        EXPECT_EQ(w.listedIDs(), std::vector<platform::Uuid>{other->id});
        EXPECT_EQ(w.activity.compare(), c.cleared ? std::nullopt : std::optional<Target>(target));
        EXPECT_EQ(w.activity.panel(), panel);
        drainMain();
        EXPECT_EQ(job->state, Job::State(Job::Done{}));  // nothing was cancelled
        EXPECT_NEAR(w.spent(), spent, 1e-9);
    }
}

// Two jobs share a path here, and the lookup answers with the one listed first, whatever its
// state. Once that one is removed, the next in list order takes its place.
TEST(UpscaleJobList, TheJobForAnOriginalIsTheOldestListed) {
    ListWorld w;
    const auto older = w.make("/media/Holiday.mov");
    const auto other = w.make("/media/Beach.mov");
    const auto newer = w.make("/media/Holiday.mov");
    for (const auto& job : {older, other, newer}) w.list.append(job);
    older->end(Job::Failed{"Pellam could not finish the job."}, true);

    EXPECT_EQ(w.list.job(FileURL::fromPath("/media/Holiday.mov")), older);  // even though it has ended
    EXPECT_EQ(w.list.job(FileURL::fromPath("/media/Beach.mov")), other);
    // The path is compared with its case, so a different extension case is a different original.
    EXPECT_EQ(w.list.job(FileURL::fromPath("/media/Holiday.MOV")), nullptr);
    w.list.remove(*older);
    EXPECT_EQ(w.list.job(FileURL::fromPath("/media/Holiday.mov")), newer);
}

// Jobs are chosen by their owner's generation and not by their file: Holiday.mov is upscaled in
// both projects, and the job of generation 2 has to survive.
TEST(UpscaleJobList, ClosingAProjectDropsOnlyItsJobs) {
    struct Case {
        const char* name;
        int compare;  // 0: a job of the closing project, 1: a job of another project, 2: a clip
        bool cleared;
    };
    for (const Case c : {Case{"a job of the closing project", 0, true}, Case{"a job of another project", 1, false},
                         Case{"a clip", 2, false}}) {
        SCOPED_TRACE(c.name);
        ListWorld w;
        // cancelJobs is called on the activity, which reaches the list through this registration.
        w.activity.setJobs(&w.list);
        // Run to its end before the next job starts, because the scripted pipeline keeps one
        // waiting run at a time.
        const auto closingDone = w.finished(false, 1);
        const auto closingRunning = w.make("/media/Holiday.mov", 1);
        const auto staying = w.make("/media/Beach.mov", 2);
        const auto stayingToo = w.make("/media/Holiday.mov", 2);
        std::optional<Job::State> endedAs;
        closingRunning->onEnded = [&](Job& j) { endedAs = j.state; };
        w.list.add(closingRunning, true);
        ASSERT_TRUE(w.pipeline.waitInside());
        w.list.append(staying);
        w.list.append(stayingToo);
        const Target target = c.compare == 0 ? jobTarget(*closingDone) : c.compare == 1 ? jobTarget(*staying) : clipTarget();
        const UpscalePanelTarget panel{platform::Uuid::random()};
        w.activity.setCompare(target);
        w.activity.setPanel(panel);

        // The editor's way in: the project's document generation through the activity.
        w.activity.cancelJobs(1);
        EXPECT_EQ(w.listedIDs(), (std::vector<platform::Uuid>{staying->id, stayingToo->id}));
        EXPECT_EQ(w.activity.compare(), c.cleared ? std::nullopt : std::optional<Target>(target));
        EXPECT_EQ(w.activity.panel(), panel);
        ASSERT_TRUE(pumpUntil([&] { return endedAs.has_value(); }));
        // No job id was submitted for this run, so its cancellation counts as nothing charged.
        EXPECT_EQ(*endedAs, Job::State(Job::Cancelled{Stop::nothingCharged}));
        EXPECT_EQ(closingDone->state, Job::State(Job::Done{}));
        // This job was never started. A job counts as running from the moment it is made, so the
        // check shows that the closing did not end it.
        EXPECT_TRUE(staying->isRunning());

        // A generation with no jobs changes nothing.
        const int changes = w.listChanges;
        w.activity.cancelJobs(7);
        EXPECT_EQ(w.listChanges, changes);
        EXPECT_EQ(w.list.jobs().size(), 2u);
    }
}

// The compare is offered when three things hold together: the job was added with that wish, it is
// still listed when it ends, and nothing else is being compared. A target that is already set is
// kept.
TEST(UpscaleJobList, AFinishedPanelJobOffersItsCompareOnlyWhenNothingIsCompared) {
    struct Case {
        const char* name;
        bool showsCompareWhenDone;
        int compareBefore;  // -1: nothing, 1: another job, 2: a clip
        bool dismissedFirst;
        bool offered;
    };
    const Case cases[] = {
        {"nothing compared", true, -1, false, true},
        {"another job compared", true, 1, false, false},
        {"a clip compared", true, 2, false, false},
        {"not asked to show it", false, -1, false, false},
        {"dismissed before it finished", true, -1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListWorld w;
        const auto other = w.make("/media/Beach.mov");
        w.list.append(other);
        std::optional<Target> before;
        if (c.compareBefore == 1) before = jobTarget(*other);
        if (c.compareBefore == 2) before = clipTarget();
        w.activity.setCompare(before);
        const auto job = w.make();
        w.list.add(job, c.showsCompareWhenDone);
        ASSERT_TRUE(w.pipeline.waitInside());
        // The main loop does not turn between this call and the removal below, so the end cannot
        // have been handled yet. The scripted wait prefers an end that is already set to a stop
        // request, which is why even the dismissed job ends as Done.
        w.pipeline.succeed(outcomeCharging(5));
        // Its outcome already on its way, the job leaves the list.
        if (c.dismissedFirst) w.list.remove(*job);
        ASSERT_TRUE(pumpUntil([&] { return ended(*job); }));
        EXPECT_EQ(job->state, Job::State(Job::Done{}));
        EXPECT_EQ(w.activity.compare(), c.offered ? std::optional<Target>(jobTarget(*job)) : before);
    }
}

TEST(UpscaleJobList, ListedJobsAnnounceTheirChanges) {
    ListWorld w;
    const auto job = w.finished();
    EXPECT_FALSE(w.jobChanges.empty());
    for (const auto& id : w.jobChanges) EXPECT_EQ(id, job->id);
}

// A listed job's change reaches its change hooks and whoever listens to jobChanged, also a
// receiver that comes after others left; a job no longer listed reaches neither.
TEST(UpscaleJobList, ListedJobsReachTheirHooksAndEveryReceiver) {
    // A plain JobWorld, since ListWorld connects to jobChanged in its constructor and the first
    // check needs a signal without receivers.
    JobWorld w;
    UpscaleActivity activity;
    UpscaleJobList list{activity, w.services};
    const auto job = Job::make(w.services, requestFor("/media/Holiday.mov", 5), "Holiday", {}, ownerOf(1),
                               Job::ApprovedInPanel{});
    list.append(job);
    int hooked = 0;
    // The subscription is kept in a variable for the whole test, and the hook gets its counter as
    // an untyped pointer.
    const CloudTaskChangeHooks::Subscription hook =
        job->changeHooks.subscribe([](void* count) { ++*static_cast<int*>(count); }, &hooked);
    job->changed(*job);
    EXPECT_EQ(hooked, 1) << "heard with nobody on the signal";

    int first = 0, second = 0;
    QObject receiver;
    const auto connection = QObject::connect(&list, &UpscaleJobList::jobChanged, &receiver, [&] { ++first; });
    job->changed(*job);
    EXPECT_EQ(first, 1);
    QObject::disconnect(connection);
    job->changed(*job);
    EXPECT_EQ(first, 1);
    QObject::connect(&list, &UpscaleJobList::jobChanged, &receiver, [&] { ++second; });
    // Drops every connection between the two objects, so of the two connections made to the second
    // counter one is left, and a single change counts 1 and not 2.
    QObject::disconnect(&list, nullptr, &receiver, nullptr);
    QObject::connect(&list, &UpscaleJobList::jobChanged, &receiver, [&] { ++second; });
    job->changed(*job);
    EXPECT_EQ(second, 1);
    // One for each of the four changes announced so far, whether or not a receiver was connected
    // at the time.
    EXPECT_EQ(hooked, 4);

    list.remove(*job);
    job->changed(*job);
    EXPECT_EQ(second, 1) << "no longer listed";
    EXPECT_EQ(hooked, 4);
}

// The inner scope ends the list while its job is still held in the pipeline. The local job pointer
// goes first, then the list's destructor has to stop the worker, so nothing may own the job after
// the brace.
TEST(UpscaleJobList, AListThatGoesStopsItsTasksAndLeavesTheActivity) {
    JobWorld w;
    UpscaleActivity activity;
    std::weak_ptr<Job> weak;
    {
        UpscaleJobList list(activity, w.services);
        activity.setJobs(&list);
        const auto job = Job::make(w.services, requestFor(), "Holiday", {}, ownerOf(1), Job::ApprovedInPanel{});
        weak = job;
        list.add(job, true);
        ASSERT_TRUE(w.pipeline.waitInside());
    }
    // Its worker has been stopped and waited for; the project that closes now reaches nothing.
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(w.pipeline.inside());
    EXPECT_EQ(activity.jobs(), nullptr);
    // With no list registered any more, closing the project has to be a call without effect.
    activity.cancelJobs(1);
    drainMain();
    // Its end was never handled, so what it held stays counted.
    EXPECT_NEAR(w.spent(), 5, 1e-9);
}

}  // namespace
