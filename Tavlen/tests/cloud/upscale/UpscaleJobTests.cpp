// One upscale job, first on a pipeline the test holds and ends step by step (the budget and
// its hold, the key read, the phases, every way the run can end and what each does to the day's
// ledger), then on the real pipeline against the service's stand-in, where a paid result the
// run could not finish with is kept and named and its charge stays counted.
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/UpscalePipelineError.h"
#include "Tavlen/cloud/upscale/UpscalePipelineRun.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "Tavlen/tests/cloud/generation/ReferenceTestTools.h"
#include "Tavlen/tests/cloud/upscale/UpscaleJobTestSupport.h"
#include "model/project/Localized.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

using namespace upscaletest;
using Job = UpscaleJob;
using Stop = PellamJobError::Stop;

// A job as the panel makes it: nothing is checked or recorded yet. The budget check and the hold
// on the credits come with start, so a test can prepare the ledger between making and starting.
std::shared_ptr<Job> panelJob(JobWorld& w, double credits = 5, std::uint64_t generation = 1) {
    return Job::make(w.services, requestFor("/media/Holiday.mov", credits), "Holiday", {platform::Uuid::random()},
                     ownerOf(generation), Job::ApprovedInPanel{});
}

// The AI tool's way: it checked the budget and recorded the credits before making the job.
std::shared_ptr<Job> aiJob(JobWorld& w, double credits) {
    // Recorded with the same amount and time that the reservation carries, so the job can later
    // give back or settle exactly this entry. The job's start does not record it a second time.
    w.spend.record(credits, w.clock);
    return Job::make(w.services, requestFor("/media/Holiday.mov", credits), "Holiday", {}, ownerOf(1),
                     Job::ApprovedByAI{PellamReservation{credits, w.clock}});
}

// Counts the job's end callbacks, in the order they came.
struct Ends {
    // The callbacks keep a pointer to this object, so it must stay in place for as long as the
    // watched job can still end. watch replaces handlers set earlier on the job.
    std::vector<std::string> calls;
    void watch(Job& job) {
        job.onFinished = [this](Job&) { calls.push_back("finished"); };
        job.onEnded = [this](Job&) { calls.push_back("ended"); };
    }
};

// A job is in the Running state from the moment it is made, before it has a task. isRunning alone
// therefore does not tell whether start was called; hasTask does.
TEST(UpscaleJob, AMadeJobRunsInItsFirstPhaseWithNothingHeld) {
    JobWorld w;
    const auto job = panelJob(w);
    // The 90 seconds come from the request's typicalSeconds, and the phase starts at the time the
    // world's clock shows.
    const Job::Running running{CloudJobProgress{CloudJobPhase::preparing(), w.clock, 90.0}};
    EXPECT_EQ(job->state, Job::State(running));
    EXPECT_FALSE(job->hasTask());
    EXPECT_FALSE(job->keyPrompt);
    EXPECT_FALSE(job->aiJobID);
    EXPECT_FALSE(job->outcome);
    EXPECT_FALSE(job->held);
    EXPECT_TRUE(job->submitted->notNamed());
    // A second job for an equal request gets an id of its own.
    EXPECT_NE(job->id, panelJob(w)->id);
}

TEST(UpscaleJob, APanelJobChecksTheDailyBudgetAndAnAIJobBringsItsReservation) {
    // Today holds 8 of a 10-credit limit; a request may go 0.0005 over.
    struct Case {
        const char* name;
        bool ai;
        double credits;
        bool refused;
        double spentWhileRunning;
    };
    // With 8 spent, 2.0004 more gives 10.0004, which is inside 10.0005 and runs. 2.001 gives
    // 10.001 and is refused, but an AI job with that amount runs, because its credits were
    // approved and recorded before it was made.
    const Case cases[] = {
        {"a panel job within the tolerance runs", false, 2.0004, false, 10.0004},
        {"a panel job over the limit is refused", false, 2.001, true, 8},
        {"an AI job with the same numbers runs", true, 2.001, false, 10.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobWorld w;
        w.spend.setDailyLimit(10);
        w.spend.record(8, w.clock);
        const auto job = c.ai ? aiJob(w, c.credits) : panelJob(w, c.credits);
        Ends ends;
        // Watched before start, because a refusal ends the job inside the start call itself.
        ends.watch(*job);
        job->start();
        if (c.refused) {
            // At once, before the main loop turns.
            EXPECT_EQ(job->state, Job::State(Job::Failed{localized(Job::budgetReachedText)}));
            EXPECT_EQ(ends.calls, std::vector<std::string>{"ended"});
            // Either there is no hold at all or it holds nothing; both mean that no credits are
            // tied up.
            EXPECT_FALSE(job->held && job->held->held);
            drainMain();
            // A refused job gets as far as neither the pipeline nor the key read, so the user is
            // not asked for a key in vain.
            EXPECT_EQ(w.pipeline.runs(), 0);
            EXPECT_TRUE(w.key.silentReads().empty());
            EXPECT_NEAR(w.spent(), c.spentWhileRunning, 1e-9);
            continue;
        }
        ASSERT_TRUE(w.pipeline.waitInside());
        EXPECT_TRUE(job->isRunning());
        EXPECT_NEAR(w.spent(), c.spentWhileRunning, 1e-9);
        EXPECT_EQ(w.key.silentReads(), std::vector<bool>{c.ai});  // an AI job never lets the keyring ask
        w.pipeline.succeed(outcomeCharging(c.credits));
        ASSERT_TRUE(pumpUntil([&] { return ended(*job); }));
        EXPECT_EQ(job->state, Job::State(Job::Done{}));
        // onFinished comes with a result and before onEnded, which also follows every refusal,
        // failure and cancellation in these tests.
        EXPECT_EQ(ends.calls, (std::vector<std::string>{"finished", "ended"}));
    }
}

// The hold is an estimate that success replaces with the real charge. The day starts at 1, shows 1
// + 5 = 6 during the run and 1 + 3.25 = 4.25 after it, so the unused 1.75 goes back.
TEST(UpscaleJob, SuccessSettlesTheHoldToTheChargedCredits) {
    JobWorld w;
    w.spend.record(1, w.clock);
    const auto job = panelJob(w, 5);
    std::vector<std::string> order;
    job->onFinished = [&](Job& j) {
        // The outcome and the state are set before either callback runs.
        EXPECT_TRUE(j.outcome);
        EXPECT_EQ(j.state, Job::State(Job::Done{}));
        order.push_back("finished");
    };
    job->onEnded = [&](Job&) { order.push_back("ended"); };
    job->start();
    ASSERT_TRUE(w.pipeline.waitInside());
    EXPECT_NEAR(w.spent(), 6, 1e-9);
    w.pipeline.submit("job-1");
    w.pipeline.succeed(outcomeCharging(3.25));
    ASSERT_TRUE(pumpUntil([&] { return ended(*job); }));
    EXPECT_EQ(job->outcome, outcomeCharging(3.25));
    EXPECT_NEAR(w.spent(), 4.25, 1e-9);
    EXPECT_EQ(order, (std::vector<std::string>{"finished", "ended"}));
    EXPECT_EQ(w.pipeline.keys(), std::vector<std::string>{"pk_test_scripted_key"});
}

// The end of a run is decided by the kind of error together with whether the service had named the
// job. Credits go back where the charge is known to be nothing; where that is open, the hold
// stays, so that the day is not counted too low.
TEST(UpscaleJob, TheEndTableDecidesTheStateAndWhetherTheHoldGoesBack) {
    // A panel job of 5 credits on an empty day: released leaves 0 counted, kept leaves 5.
    const PellamJobError notSent = PellamJobError::notSubmitted("the job was not sent");
    const PellamJobError timedOut = PellamJobError::timedOut();
    using mcpkit::JSONValue;
    // Builds a failure whose billing status is the one thing that varies. The charged credits read
    // 0 in both, so the test shows that a zero alone does not release the hold: the status has to
    // say it too.
    auto refusal = [](const char* billingStatus) {
        const JSONValue fields = JSONValue::object(
            {{"billing", JSONValue::object({{"status", JSONValue(billingStatus)}, {"credits_charged", JSONValue(0.0)}})}});
        return PellamJobError::failed(PellamJobFailure("The provider refused the video.", *fields.objectValue(), "job-7"));
    };
    const PellamJobError refusedUncharged = refusal("not_charged");
    const PellamJobError refusedUnderReview = refusal("pending_review");
    const PellamJobError offline = PellamJobError::request(PellamFailure::network("offline"));
    const UpscalePipelineError tooLarge = UpscalePipelineError::tooLarge(524'000'000);
    const UpscalePipelineError probe = UpscalePipelineError::probe("no picture");
    const PellamFailure network = PellamFailure::network("the connection was reset");
    const PellamFailure badAnswer = PellamFailure::badAnswer(200);
    // The one error here that carries a charge of its own. The job fails, yet the 5 credits held
    // are settled to 3.25 instead of being kept or released whole.
    const UpscaleResultKept kept("Could not put the original's sound back", "/media/Holiday_1920x1080_topaz-starlight.mp4",
                                 false, true, 3.25);
    struct Case {
        const char* name;
        bool submitted;
        std::exception_ptr error;
        Job::State state;
        double spentAfter;
    };
    // Takes the error by value and with its own type, so the pipeline later rethrows exactly that
    // type and the job can tell the errors apart.
    auto error = [](auto e) { return std::make_exception_ptr(e); };
    const Case cases[] = {
        {"stopped, nothing charged", true, error(PellamJobError::stopped(Stop::nothingCharged)),
         Job::Cancelled{Stop::nothingCharged}, 0},
        {"stopped after the service started", true, error(PellamJobError::stopped(Stop::alreadyStarted)),
         Job::Cancelled{Stop::alreadyStarted}, 5},
        {"stopped, charge unknown", false, error(PellamJobError::stopped(Stop::unknown)), Job::Cancelled{Stop::unknown},
         5},
        {"not sent, no job id", false, error(notSent), Job::Failed{notSent.message()}, 0},
        {"not sent, yet a job id came", true, error(notSent), Job::Failed{notSent.message()}, 5},
        {"timed out", true, error(timedOut), Job::Failed{timedOut.message()}, 5},
        {"failed, its billing says nothing was charged", true, error(refusedUncharged),
         Job::Failed{refusedUncharged.message()}, 0},
        {"failed, its billing proves nothing", true, error(refusedUnderReview), Job::Failed{refusedUnderReview.message()},
         5},
        {"the runner's request failure proves nothing", false, error(offline), Job::Failed{offline.message()}, 5},
        {"cancelled before the service named the job", false, error(PellamCancelled()),
         Job::Cancelled{Stop::nothingCharged}, 0},
        {"cancelled after the service named the job", true, error(PellamCancelled()),
         Job::Cancelled{Stop::alreadyStarted}, 5},
        {"too large, nothing sent", false, error(tooLarge), Job::Failed{tooLarge.message()}, 0},
        {"a probe after the job was named", true, error(probe), Job::Failed{probe.message()}, 5},
        {"an upload failure", false, error(network), Job::Failed{PellamJobError::request(network).message()}, 0},
        {"a download failure", true, error(badAnswer), Job::Failed{PellamJobError::request(badAnswer).message()}, 5},
        {"another error before the job was named", false, error(std::runtime_error("No space left on device")),
         Job::Failed{"No space left on device"}, 0},
        {"another error after the job was named", true, error(std::runtime_error("No space left on device")),
         Job::Failed{"No space left on device"}, 5},
        {"a paid result kept: settled to its charge", true, error(kept), Job::Failed{kept.message()}, 3.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobWorld w;
        const auto job = panelJob(w, 5);
        Ends ends;
        ends.watch(*job);
        job->start();
        ASSERT_TRUE(w.pipeline.waitInside());
        // The id has to be submitted before the run is told to fail, because the job looks at it
        // when it sorts the error.
        if (c.submitted) w.pipeline.submit("job-7");
        w.pipeline.fail(c.error);
        ASSERT_TRUE(pumpUntil([&] { return ended(*job); }));
        EXPECT_EQ(job->state, c.state);
        EXPECT_NEAR(w.spent(), c.spentAfter, 1e-9);
        EXPECT_EQ(ends.calls, std::vector<std::string>{"ended"});
        EXPECT_FALSE(job->outcome);
        // A hold kept at its reservation stays pending for the next launch to settle from the
        // job's billing; a released or settled one leaves nothing.
        const auto& pending = w.spend.ledger().pending;
        // Only the rows that end at 5 leave an entry. At 0 the hold was released and at 3.25 it
        // was settled, so neither has anything left to look up.
        ASSERT_EQ(pending.size(), c.spentAfter == 5 ? 1u : 0u);
        if (!pending.empty()) {
            // The ledger key is made from the job's own id and not the service's, so an entry
            // exists even for a run that was never named. Such an entry has an empty jobID.
            EXPECT_EQ(pending.begin()->first, "upscale:" + job->id.toString());
            EXPECT_EQ(pending.begin()->second.jobID, c.submitted ? "job-7" : "");
        }
    }
}

// The pending entry is what lets credits be settled after a quit. It is there while the job runs,
// takes on the service's job id once that is known, and goes away when the job ends in this
// process.
TEST(UpscaleJob, AQuitLeavesTheHoldPendingUnderTheServicesJobAndAnEndHereForgetsIt) {
    struct Case {
        const char* name;
        bool quits;  // destroyed while the pipeline runs, as the application's end does
    };
    for (const Case c : {Case{"quit", true}, Case{"success", false}}) {
        SCOPED_TRACE(c.name);
        JobWorld w;
        auto job = aiJob(w, 5);
        const std::string key = "upscale:" + job->id.toString();
        job->start();
        ASSERT_TRUE(w.pipeline.waitInside());
        ASSERT_EQ(w.spend.ledger().pending.count(key), 1u);
        EXPECT_EQ(w.spend.ledger().pending.at(key).jobID, "");
        w.pipeline.submit("job-4");
        // Lets whatever the submission hook posted to the main thread run before the ledger is
        // read.
        drainMain();
        EXPECT_EQ(w.spend.ledger().pending.at(key).jobID, "job-4");
        EXPECT_NEAR(w.spend.ledger().pending.at(key).credits, 5, 1e-9);
        if (c.quits) {
            // Drops the test's only pointer while the pipeline still waits. The run is stopped,
            // but no end may be handled, since that would release or settle the hold.
            job.reset();
            drainMain();
            ASSERT_EQ(w.spend.ledger().pending.count(key), 1u);
            // Still unsettled and counted in full at 5, so a later start finds both the amount and
            // the job id it has to ask about.
            EXPECT_FALSE(w.spend.ledger().pending.at(key).settled);
            EXPECT_NEAR(w.spent(), 5, 1e-9);
        } else {
            w.pipeline.succeed(outcomeCharging(4, "job-4"));
            ASSERT_TRUE(pumpUntil([&] { return ended(*job); }));
            // The outcome brought the final charge of 4, so the entry is forgotten and the day
            // drops from 5 to 4.
            EXPECT_EQ(w.spend.ledger().pending.count(key), 0u);
            EXPECT_NEAR(w.spent(), 4, 1e-9);
        }
    }
}

// With a reservation of 0 there is nothing to settle later, so no pending entry is made, not even
// when the service's job id arrives.
TEST(UpscaleJob, AFetchOfAResultPaidEarlierHoldsNothingPending) {
    JobWorld w;
    const auto job = Job::make(w.services, requestFor("/media/Holiday.mov", 0), "Holiday", {}, ownerOf(1),
                               Job::ApprovedByAI{PellamReservation{0, w.clock}});
    job->start();
    ASSERT_TRUE(w.pipeline.waitInside());
    w.pipeline.submit("job-4");
    drainMain();
    EXPECT_TRUE(w.spend.ledger().pending.empty());
    w.pipeline.succeed(outcomeCharging(0, "job-4"));
    ASSERT_TRUE(pumpUntil([&] { return ended(*job); }));
    EXPECT_NEAR(w.spent(), 0, 1e-9);
}

// A cancel is free as long as no job id has come. After that the service has the job, and the 5
// credits stay counted because they may be charged all the same.
TEST(UpscaleJob, ACancelKeepsTheCreditsOnceTheServiceHasTheJob) {
    struct Case {
        const char* name;
        bool submitted;
        Stop stop;
        double spentAfter;
    };
    for (const Case c : {Case{"before the job id", false, Stop::nothingCharged, 0},
                         Case{"after the job id", true, Stop::alreadyStarted, 5}}) {
        SCOPED_TRACE(c.name);
        JobWorld w;
        const auto job = panelJob(w, 5);
        Ends ends;
        ends.watch(*job);
        job->start();
        ASSERT_TRUE(w.pipeline.waitInside());
        if (c.submitted) w.pipeline.submit("job-9");
        // The pipeline was not told how to end, so the stop makes it throw PellamCancelled, and
        // the job turns that into one of the two stop kinds.
        job->cancelTask();
        ASSERT_TRUE(pumpUntil([&] { return ended(*job); }));
        EXPECT_EQ(job->state, Job::State(Job::Cancelled{c.stop}));
        EXPECT_NEAR(w.spent(), c.spentAfter, 1e-9);
        EXPECT_EQ(ends.calls, std::vector<std::string>{"ended"});
    }
}

// The flag goes up when the key read announces its prompt and comes down when the read returns,
// with a key or without one. Without one the job fails, and the 5 credits held since start go
// back.
TEST(UpscaleJob, TheKeyPromptFlagLastsWhileTheReadWaits) {
    const PellamKeyUnavailable needsPermission{PellamKeyUnavailable::Kind::needsPermission, 0};
    const PellamKeyUnavailable missing{PellamKeyUnavailable::Kind::missing, 0};
    struct Case {
        const char* name;
        PellamKeyRead answer;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {"the key comes back", std::string("pk_live_allowed"), std::nullopt},
        {"the user refuses", needsPermission, needsPermission.toolMessage()},
        {"there is no key", missing, missing.toolMessage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobWorld w;
        w.key.setAnswer(c.answer);
        // Makes the read announce a prompt and then block until release, which gives the test time
        // to see the flag up.
        w.key.setPrompts(true);
        const auto job = panelJob(w, 5);
        Ends ends;
        ends.watch(*job);
        job->start();
        ASSERT_TRUE(pumpUntil([&] { return job->keyPrompt; }));
        EXPECT_TRUE(job->isRunning());
        w.key.release();
        if (c.failure) {
            ASSERT_TRUE(pumpUntil([&] { return ended(*job); }));
            EXPECT_EQ(job->state, Job::State(Job::Failed{*c.failure}));
            EXPECT_FALSE(job->keyPrompt);
            EXPECT_NEAR(w.spent(), 0, 1e-9);  // released
            EXPECT_EQ(w.pipeline.runs(), 0);
            EXPECT_EQ(ends.calls, std::vector<std::string>{"ended"});
            continue;
        }
        ASSERT_TRUE(w.pipeline.waitInside());
        // The run may have reached the pipeline before the main thread has handled the lowered
        // flag, so the posted work is drained first.
        drainMain();
        EXPECT_FALSE(job->keyPrompt);
        EXPECT_EQ(w.pipeline.keys(), std::vector<std::string>{"pk_live_allowed"});
        w.pipeline.succeed(outcomeCharging(5));
        ASSERT_TRUE(pumpUntil([&] { return ended(*job); }));
        EXPECT_FALSE(job->keyPrompt);
    }
}

// start works once per job. A second call while the job runs adds no task, no key read and no
// second 5 credits, and a call after the end does nothing.
TEST(UpscaleJob, StartMakesOneTaskAndNoneForAnEndedJob) {
    JobWorld w;
    const auto job = panelJob(w, 5);
    job->start();
    job->start();
    ASSERT_TRUE(w.pipeline.waitInside());
    drainMain();
    EXPECT_EQ(w.pipeline.runs(), 1);
    EXPECT_EQ(w.key.silentReads().size(), 1u);
    EXPECT_NEAR(w.spent(), 5, 1e-9);  // recorded once
    w.pipeline.succeed(outcomeCharging(5));
    ASSERT_TRUE(pumpUntil([&] { return ended(*job); }));
    job->start();
    drainMain();
    EXPECT_EQ(w.pipeline.runs(), 1);

    // Ended before it ever started: starting it now would pay for a result nobody receives.
    const auto never = panelJob(w, 5);
    // The second argument says that the hold goes back. This job never held anything, so the day
    // stays at the 5 credits of the first one.
    never->end(Job::Cancelled{Stop::nothingCharged}, true);
    never->start();
    drainMain();
    EXPECT_FALSE(never->hasTask());
    EXPECT_EQ(w.pipeline.runs(), 1);
    EXPECT_NEAR(w.spent(), 5, 1e-9);
}

// end may be called from outside while the task still runs. The state set there is final: the task
// is stopped, and whatever it reports afterwards must neither replace the state nor call onEnded
// again.
TEST(UpscaleJob, AJobEndedFromOutsideStopsItsTask) {
    JobWorld w;
    const auto job = panelJob(w, 5);
    Ends ends;
    ends.watch(*job);
    job->start();
    ASSERT_TRUE(w.pipeline.waitInside());
    w.pipeline.submit("job-4");
    // Passing false keeps the hold, which fits a job that the service has already named, so the 5
    // credits stay counted.
    job->end(Job::Failed{"Stopped by the AI."}, false);
    // The held run sees the cancellation and leaves; its late end changes nothing.
    ASSERT_TRUE(pumpUntil([&] { return !w.pipeline.inside(); }));
    drainMain();
    EXPECT_EQ(job->state, Job::State(Job::Failed{"Stopped by the AI."}));
    EXPECT_EQ(ends.calls, std::vector<std::string>{"ended"});
    EXPECT_NEAR(w.spent(), 5, 1e-9);
}

// Progress remembers when the current kind of phase began. A new percentage or queue position is
// shown without restarting that time; a change of kind restarts it.
TEST(UpscaleJob, PhasesMoveTheProgressUntilTheJobEnds) {
    JobWorld w;
    const auto t0 = w.clock;
    const auto job = panelJob(w, 5);
    job->start();
    ASSERT_TRUE(w.pipeline.waitInside());
    // Gives nothing once the job has left Running, so the waiting condition below can be asked at
    // any time.
    auto progress = [&]() -> std::optional<CloudJobProgress> {
        if (const auto* running = std::get_if<Job::Running>(&job->state)) return running->progress;
        return std::nullopt;
    };
    struct Step {
        int secondsLater;
        CloudJobPhase phase;
        int phaseStartedAt;  // seconds after the job was made
    };
    // Worked through: queued(3) arrives at second 3 and queued(2) at second 4, and both report a
    // start at 3. processing at second 5 is a new kind and starts at 5.
    const Step steps[] = {
        {1, CloudJobPhase::uploading(), 1},
        {2, CloudJobPhase::uploading(0.42), 1},  // the same kind keeps its start
        {3, CloudJobPhase::queued(3), 3},
        {4, CloudJobPhase::queued(2), 3},
        {5, CloudJobPhase::processing(), 5},
        {6, CloudJobPhase::downloading(0.5), 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.secondsLater);
        // The clock moves before the phase is reported, and the loop waits until that phase has
        // arrived before moving it again. Otherwise a phase could be stamped with the time of the
        // next step.
        w.clock = t0 + std::chrono::seconds(s.secondsLater);
        w.pipeline.phase(s.phase);
        ASSERT_TRUE(pumpUntil([&] { return progress() && progress()->phase == s.phase; }));
        EXPECT_EQ(progress()->phaseStarted, t0 + std::chrono::seconds(s.phaseStartedAt));
        EXPECT_EQ(progress()->typicalSeconds, 90.0);
    }
    // A phase reported after the end is dropped.
    w.pipeline.succeed(outcomeCharging(5));
    ASSERT_TRUE(pumpUntil([&] { return ended(*job); }));
    // The scripted pipeline still has the phase hook after its run has returned, so it can report
    // late, as a worker might whose message was overtaken by the end.
    w.pipeline.phase(CloudJobPhase::finishing());
    drainMain();
    EXPECT_EQ(job->state, Job::State(Job::Done{}));
}

// The key read and the pipeline run on the job's task, but changed must be called on the main
// thread, and once for each real change.
TEST(UpscaleJob, ChangesAreAnnouncedOnTheMainThread) {
    JobWorld w;
    const auto job = panelJob(w, 5);
    std::vector<bool> prompts;
    int changes = 0;
    const auto mainThread = std::this_thread::get_id();
    // This job is on no list, so the test can take the changed callback for itself.
    job->changed = [&](Job& j) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        prompts.push_back(j.keyPrompt);
        ++changes;
    };
    w.key.setPrompts(true);
    job->start();
    ASSERT_TRUE(pumpUntil([&] { return job->keyPrompt; }));
    w.key.release();
    ASSERT_TRUE(w.pipeline.waitInside());
    w.pipeline.phase(CloudJobPhase::uploading());
    w.pipeline.phase(CloudJobPhase::uploading());  // the same phase again changes nothing
    w.pipeline.succeed(outcomeCharging(5));
    ASSERT_TRUE(pumpUntil([&] { return ended(*job); }));
    // The prompt on, off, one phase, the end.
    EXPECT_EQ(changes, 4);
    // The flag is down from the second change on: the lowering of the prompt is announced as a
    // change of its own, ahead of the phase and the end.
    EXPECT_EQ(prompts, (std::vector<bool>{true, false, false, false}));
}

// ---- on the real pipeline, against the stand-in ----

class UpscaleJobStandInTest : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        s().useGeneration();
        dir_ = ownFolder();
        fs::create_directories(dir_ / "media");
        ffmpeg_ = referencetest::runTool("sh", {"-c", "command -v ffmpeg"}).out;
        // The variable belongs to the whole process, so its old value, or the fact that it was not
        // set, is kept for TearDown to put back.
        const char* data = std::getenv("XDG_DATA_HOME");
        savedData_ = data ? std::optional<std::string>(data) : std::nullopt;
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);

        w_ = std::make_unique<JobWorld>();
        w_->services.readKey = [](bool, const std::function<void()>&) -> PellamKeyRead {
            return std::string(cloudtest::kStandInKey);
        };
        w_->services.api = [] { return standInAPI(); };
        w_->services.ffmpeg = [this] { return std::optional<fs::path>(ffmpeg_); };
        w_->services.workFolder = dir_ / "TavlenUpscale";
        // The real run, with a quick poll and, where a case asks, held at its finishing phase
        // until the test has cancelled, or without the right to write anywhere.
        w_->services.pipeline = [this](const UpscaleRequest& request, const PellamAPI& api, const std::string& key,
                                       const std::optional<fs::path>& ffmpeg, const fs::path& work,
                                       UpscaleJobServices::OnSubmitted onSubmitted, UpscaleJobServices::OnPhase onPhase,
                                       UpscaleJobServices::BeforePost,
                                       std::stop_token stop, std::stop_token) {
            // Lives until the lambda returns, so the override is missing for the whole run and not
            // just for its first step.
            std::optional<WithoutOverride> unprivileged;
            if (unprivileged_) unprivileged.emplace();
            // Replaces the pauses between polls: the requested length is ignored in favour of 20
            // milliseconds. A stop is noticed before the sleep, not during it.
            auto quick = [](double, std::stop_token token) {
                if (token.stop_requested()) throw PellamCancelled();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            };
            // The phase is passed on before the worker blocks, so the test can see it in the job's
            // progress. This wait does not listen to the stop token: a cancelled run stays here
            // until openGate is called.
            auto phases = [this, onPhase](const CloudJobPhase& phase) {
                onPhase(phase);
                if (phase.kind == CloudJobPhase::Case::finishing && holdAtFinishing_) {
                    std::unique_lock lock(gateLock_);
                    gate_.wait(lock, [this] { return gateOpen_; });
                }
            };
            return UpscalePipelineRun::run(request, api, key, ffmpeg, work, quick, std::move(onSubmitted),
                                           std::move(phases), stop);
        };
    }
    void TearDown() override {
        // The world goes first, while the members that its pipeline and ffmpeg functions refer to
        // still exist.
        w_.reset();
        if (savedData_) ::setenv("XDG_DATA_HOME", savedData_->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        // A case may have left folders without write permission. Giving the owner all rights back
        // lets the test's folder be cleared away; errors go into ec and do not fail the test.
        for (const auto& entry : fs::recursive_directory_iterator(dir_, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }

    // Makes a two-second test picture of 320 by 180, small enough that 1080p enlarges it, with a
    // tone as its sound where a case needs the re-mux.
    fs::path makeClip(const std::string& name, bool sound) {
        const fs::path file = dir_ / "media" / name;
        std::vector<std::string> args{"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24"};
        // The second input has to come before the output options. The audio codec follows the last
        // input, so ffmpeg applies it to the file being written and not to the tone.
        if (sound) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-c:a", "pcm_s16le"});
        // Both sources would run without end, so the length of 2 seconds is what makes ffmpeg
        // finish.
        args.insert(args.end(), {"-t", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file.string()});
        EXPECT_EQ(referencetest::runTool("ffmpeg", args).status, 0) << "ffmpeg could not make " << name;
        return file;
    }

    std::shared_ptr<Job> panelJobFor(const fs::path& clip) {
        UpscaleRequest r;
        r.originalURL = FileURL::fromPath(clip);
        // The original's size and length come from a real probe of the file, since the real
        // pipeline works on them, unlike the scripted one.
        const auto info = MediaProbe::probeWithFFmpeg(clip, ffmpeg_, MediaInfo::fileBytesAt(clip));
        EXPECT_TRUE(info.has_value());
        if (info) r.originalInfo = *info;
        r.range.start = 0;
        r.range.end = 2;
        r.tier = tierFromCatalogue();
        r.target = UpscaleTarget::p1080;
        r.credits = 50;  // the quote's most; the stand-in bills per second of the source
        return Job::make(w_->services, r, clip.stem().string(), {}, ownerOf(1), Job::ApprovedInPanel{});
    }

    UpscaleTier tierFromCatalogue() {
        for (const UpscaleTier& tier : UpscaleTier::tiers(standInAPI().models(cloudtest::kStandInKey)))
            if (tier.id == "topaz-starlight") return tier;
        ADD_FAILURE() << "the stand-in's catalogue has no topaz-starlight tier";
        return starlight();
    }

    // What the stand-in says it charged for the job.
    double billed(const std::string& jobID) {
        const auto reply = s().call("GET", s().baseURL() + "/jobs/" + jobID, nullptr,
                                    {{"Authorization", std::string("Bearer ") + cloudtest::kStandInKey}});
        EXPECT_EQ(reply.status, 200);
        const mcpkit::JSONValue status = mcpkit::JSONValue::decode(reply.body);
        const mcpkit::JSONValue* billing = status["billing"];
        const mcpkit::JSONValue* charged = billing ? (*billing)["credits_charged"] : nullptr;
        const auto credits = charged ? charged->doubleValue() : std::nullopt;
        EXPECT_TRUE(credits.has_value()) << reply.body;
        // If the charge cannot be read, -1 also fails the callers' check that something was
        // charged.
        return credits.value_or(-1);
    }
    void openGate() {
        {
            // The flag changes under the lock that the waiting worker uses for its check, so the
            // wake-up below cannot slip in between that check and the wait.
            std::lock_guard guard(gateLock_);
            gateOpen_ = true;
        }
        gate_.notify_all();
    }

    fs::path dir_, ffmpeg_;
    std::optional<std::string> savedData_;
    // The worker reads this flag and the next one without a lock, so a test has to set them before
    // it starts the job.
    bool unprivileged_ = false;
    bool holdAtFinishing_ = false;
    std::mutex gateLock_;
    std::condition_variable gate_;
    // Stays open once opened, so a test with several cases has to close it again before each run.
    bool gateOpen_ = false;
    std::unique_ptr<JobWorld> w_;
};

TEST_F(UpscaleJobStandInTest, APanelJobEndsDoneWithTheLedgerShowingWhatTheServiceBilled) {
    const fs::path clip = makeClip("Holiday.mov", true);
    const auto job = panelJobFor(clip);
    job->start();
    // Checked right after start, before the main loop has turned: the full 50 credits are held at
    // once.
    EXPECT_NEAR(w_->spent(), 50, 1e-9);
    // The real run uploads, polls and downloads, so it gets 120 seconds where the scripted tests
    // manage with 30.
    ASSERT_TRUE(pumpUntil([&] { return ended(*job); }, 120));
    const auto* failed = std::get_if<Job::Failed>(&job->state);
    ASSERT_EQ(job->state, Job::State(Job::Done{})) << (failed ? failed->message : "not failed");
    ASSERT_TRUE(job->outcome);
    EXPECT_TRUE(fs::is_regular_file(job->outcome->file));
    // The result lies beside the original, and its name joins the original's stem, the new size
    // and the tier's id: a 320 by 180 clip at 1080p becomes 1920x1080.
    EXPECT_EQ(job->outcome->file, dir_ / "media" / "Holiday_1920x1080_topaz-starlight.mp4");
    const double charged = billed(job->outcome->jobID);
    EXPECT_GT(charged, 0);
    // Below the 50 held, so the ledger check that follows can pass only if the hold was really
    // settled to the bill.
    EXPECT_LT(charged, 50);
    EXPECT_DOUBLE_EQ(job->outcome->creditsCharged, charged);
    EXPECT_NEAR(w_->spent(), charged, 1e-9);
    EXPECT_EQ(job->submitted->id(), job->outcome->jobID);
}

// Three ways to lose a run after the service has been paid. Each must end as Failed with a message
// that names the saved file, and the day must keep the real charge, neither the 50 credits held
// nor 0.
TEST_F(UpscaleJobStandInTest, APaidResultTheRunCouldNotFinishIsNamedAndItsChargeStays) {
    // A stand-in ffmpeg that dies by a signal when asked to put the sound back and is the real
    // one otherwise.
    const fs::path killer = dir_ / "ffmpeg";
    // The script looks through its arguments for the one that maps the original's sound and kills
    // its own shell when it finds it. Otherwise exec puts the real ffmpeg in its place, so probing
    // and other calls behave as usual.
    std::ofstream(killer) << "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = 1:a:0 ] && kill -9 $$; done\nexec '"
                          << ffmpeg_.string() << "' \"$@\"\n";
    fs::permissions(killer, fs::perms::owner_all);
    const fs::path locked = dir_ / "locked";
    fs::create_directories(locked);

    enum class Way { cancelAfterDownload, killedRemux, readOnlyFolder };
    struct Case {
        const char* name;
        Way way;
        bool sound;
    };
    const Case cases[] = {
        {"a cancel after the download", Way::cancelAfterDownload, false},
        {"a killed re-mux", Way::killedRemux, true},
        {"no folder can be written", Way::readOnlyFolder, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        s().useGeneration();
        // Made before the folder loses its write permission below. The number gives each case its
        // own clip and so its own result name.
        const fs::path clip = makeClip("clip" + std::to_string(++n) + ".mov", c.sound);
        holdAtFinishing_ = c.way == Way::cancelAfterDownload;
        gateOpen_ = false;
        unprivileged_ = c.way == Way::readOnlyFolder;
        const fs::path ffmpeg = c.way == Way::killedRemux ? killer : ffmpeg_;
        w_->services.ffmpeg = [ffmpeg] { return std::optional<fs::path>(ffmpeg); };
        if (c.way == Way::readOnlyFolder) {
            // Reading and entering stay allowed, so the clip can still be probed and uploaded;
            // only creating a file beside it fails.
            fs::permissions(dir_ / "media", fs::perms::owner_read | fs::perms::owner_exec);
            // The data folder is pointed below this one, so creating it fails as well and the run
            // has neither place to put its result.
            fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
            ::setenv("XDG_DATA_HOME", (locked / "data").c_str(), 1);
        }

        // The cases share one ledger, so each is judged by what it adds to the day.
        const double before = w_->spent();
        const auto job = panelJobFor(clip);
        Ends ends;
        ends.watch(*job);
        job->start();
        if (c.way == Way::cancelAfterDownload) {
            ASSERT_TRUE(pumpUntil([&] {
                const auto* running = std::get_if<Job::Running>(&job->state);
                return running && running->progress.phase.kind == CloudJobPhase::Case::finishing;
            }, 120));
            // The cancel comes first and the gate opens second. In the other order the run could
            // finish before it noticed the stop, and the job would end as Done.
            job->cancelTask();
            openGate();
        }
        ASSERT_TRUE(pumpUntil([&] { return ended(*job); }, 120));
        const auto* failed = std::get_if<Job::Failed>(&job->state);
        // Even the cancelled case must be Failed and not Cancelled, because a paid file exists and
        // the message has to lead the user to it.
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(ends.calls, std::vector<std::string>{"ended"});

        // The message names the file, which is there, and says its credits are spent.
        const fs::path expected = c.way == Way::readOnlyFolder
                                      ? fs::path()
                                      : dir_ / "media" / (clip.stem().string() + "_1920x1080_topaz-starlight.mp4");
        fs::path named;
        // Looks for the file from the disk side: of the videos in both possible folders it takes
        // the one whose full path appears in the message. That proves in one step that the named
        // file exists.
        for (const auto& folder : {dir_ / "media", dir_ / "TavlenUpscale"})
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().extension() == ".mp4" && failed->message.find(entry.path().string()) != std::string::npos)
                    named = entry.path();
        ASSERT_FALSE(named.empty()) << failed->message;
        if (!expected.empty()) {
            EXPECT_EQ(named, expected);
        } else {
            // The download stays in the work folder when it can be moved to neither of the other
            // places.
            EXPECT_EQ(named.parent_path(), dir_ / "TavlenUpscale");
        }
        EXPECT_TRUE(fs::is_regular_file(named));
        EXPECT_NE(failed->message.find("credits for it are spent"), std::string::npos) << failed->message;

        // The day keeps what the service billed for it.
        ASSERT_TRUE(job->submitted->id());
        const double charged = billed(*job->submitted->id());
        EXPECT_GT(charged, 0);
        // Measured as a difference, for example 50 held at first and then just the billed amount
        // left once the job has ended.
        EXPECT_NEAR(w_->spent() - before, charged, 1e-9);

        if (c.way == Way::readOnlyFolder) {
            // Given back inside the loop, because a later case would have to write its clip into
            // this folder.
            fs::permissions(dir_ / "media", fs::perms::owner_all);
            ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        }
        fs::remove(named);
    }
}

}  // namespace
