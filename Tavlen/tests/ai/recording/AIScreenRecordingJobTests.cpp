// The AI's recording job against the real recorder on an in-memory machine: the state words,
// the registry record and its live status, the start wait, the stop after the duration, cancel,
// the outcome table, the result detail and the landing as one undo step. Timers are fired by
// the tests; the event loop only runs what was queued.
#include "Tavlen/tests/ai/recording/AIRecordingTestFixture.h"

#include "Tavlen/ai/bridge/AIProjectOwnership.h"
#include "Tavlen/ai/bridge/AIProjectSessions.h"
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "model/timeline/TimelineState.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <thread>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using namespace tavlen::testing;
using Kind = ScreenRecordingState::Kind;

class AIScreenRecordingJobTest : public AIRecordingTest {};

// The defaults are chosen to show rounding: 4.04 s reads as 4.0 in a message, and the height of
// 1080.7 must lose its fraction. A width of 0 also sets the height to 0, which stands for a result
// without a picture size.
ScreenRecordingResult result(double duration = 4.04, double width = 1920) {
    ScreenRecordingResult r;
    r.mainURL = "/rec/Talk.mov";
    r.duration = duration;
    r.pixelSize = {width, width > 0 ? 1080.7 : 0};
    return r;
}

TEST(AIScreenRecordingJobWords, EveryRecorderStateHasItsWord) {
    // Several states share a word on purpose: an AI is told "finishing" whether the recorder is
    // stopping, closing files or importing, and "idle" once it has finished or failed.
    const std::pair<Kind, const char*> table[] = {
        {Kind::idle, "idle"},
        {Kind::configuring, "preparing"},
        {Kind::choosingSource, "choosing_source"},
        {Kind::choosingDestination, "preparing"},
        {Kind::preparing, "preparing"},
        {Kind::countingDown, "counting_down"},
        {Kind::starting, "starting"},
        {Kind::recording, "recording"},
        {Kind::stopping, "finishing"},
        {Kind::finishing, "finishing"},
        {Kind::importing, "finishing"},
        {Kind::partialRecovery, "waiting_for_decision"},
        {Kind::finished, "idle"},
        {Kind::failed, "idle"},
    };
    // The row count is tied to the number of states, so a newly added state stops the build until
    // the table is extended.
    static_assert(std::size(table) == ScreenRecordingState::kindCount);
    for (const auto& [kind, word] : table) EXPECT_EQ(AIScreenRecordingJob::stateWord(kind), word) << caseName(kind);
}

// Ids carry the job's kind but take their number from one counter. The export registered in
// between uses up 3, so the third recording becomes 4.
TEST_F(AIScreenRecordingJobTest, EachJobIsRegisteredAtOnceUnderTheSharedCounter) {
    const auto first = makeJob();
    const auto second = makeJob();
    jobs.registerJob(AIJobs::Kind::exportVideo, context, {});
    const auto third = makeJob();
    EXPECT_EQ(first->job()->id, "screen_recording-1");
    EXPECT_EQ(second->job()->id, "screen_recording-2");
    EXPECT_EQ(third->job()->id, "screen_recording-4");
    // The registry hands back the very record the job holds, so a change made by the job shows in
    // a later lookup.
    EXPECT_EQ(jobs.job("screen_recording-2"), second->job());

    const JSONValue status = first->job()->statusJSON();
    EXPECT_EQ(textAt(status, "kind"), "screen_recording");
    EXPECT_EQ(textAt(status, "status"), "running");
    EXPECT_EQ(textAt(status, "project"), "P1");
    EXPECT_EQ(textAt(status, "source"), "display 1");
    // A recording reports no progress value, even though its status is running.
    EXPECT_FALSE(status["progress"]);
    EXPECT_FALSE(status["state"]);  // not the recorder's observer
    EXPECT_EQ(first->job()->stopsWith, "P1");
    EXPECT_EQ(first->job()->session, "A");
}

TEST_F(AIScreenRecordingJobTest, TheLiveDetailFollowsTheRecorderWhileThisJobObservesIt) {
    const auto job = makeJob(10.0);
    // Nothing here moves the recorder's countdown on, so it stays at 3 and the status can be read
    // in that state.
    recordFor(job, 3);
    ASSERT_EQ(recorder->state().kind(), Kind::countingDown);
    JSONValue status = job->job()->statusJSON();
    EXPECT_EQ(textAt(status, "state"), "counting_down");
    EXPECT_EQ(numberAt(status, "countdown"), 3);
    EXPECT_EQ(numberAt(status, "stops_after_seconds"), 10);
    EXPECT_FALSE(status["recorded_seconds"]);
    // Ending the session during the countdown reaches the job within this call; no event loop turn
    // is needed before its status is checked.
    recorder->stopOrCancel();
    ASSERT_EQ(job->job()->status, AIJobs::Status::cancelled);
    EXPECT_EQ(job->job()->message, "Stopped before recording began; nothing was recorded.");

    const auto recording = makeJob();
    recordFor(recording);
    ASSERT_EQ(recorder->state().kind(), Kind::recording);
    // The job measures recorded time by the services' clock, so moving it on by 12.6 s replaces a
    // wait. The status rounds to whole seconds and shows 13.
    now += std::chrono::milliseconds(12600);
    status = recording->job()->statusJSON();
    EXPECT_EQ(textAt(status, "state"), "recording");
    EXPECT_EQ(numberAt(status, "recorded_seconds"), 13);
    // This job was made without a duration, so the key is left out instead of being shown as zero.
    EXPECT_FALSE(status["stops_after_seconds"]);

    // Another follower took the session: only the source is left.
    auto other = std::make_shared<AIRecordingTestWatcher>();
    // Adopting the session swaps its observer. The recorder goes on recording, but its state no
    // longer belongs in this job's status.
    recorder->adoptSession(ScreenRecordingLanding::standard(), other);
    EXPECT_EQ(recording->liveDetail(), (JSONValue::Object{{"source", "display 1"}}));
}

TEST_F(AIScreenRecordingJobTest, TheRecordingStopsByItselfAfterTheDurationLessWhatWasWritten) {
    struct Case {
        double written;
        std::int64_t delayMs;
    };
    // The delay is the asked length less what is already written, never below zero: 10 - 2 gives
    // 8000 ms, 10 - 12 gives 0 and 10 - 0 gives 10000.
    for (const Case c : {Case{2, 8000}, Case{12, 0}, Case{0, 10000}}) {
        SCOPED_TRACE(c.written);
        auto job = makeJob(10.0);
        recordFor(job);
        ASSERT_EQ(recorder->state().kind(), Kind::recording);
        // Reporting the start by hand lets the case choose the seconds already written, and arms
        // the auto-stop again with the matching delay.
        job->recorderDidStart(recorder->request()->sessionID, c.written);  // as the recorder reports it
        FakeRecordingTimer& autoStop = timer(0);
        ASSERT_TRUE(autoStop.isActive());
        EXPECT_EQ(autoStop.delay().count(), c.delayMs);
        EXPECT_EQ(recorder->state().kind(), Kind::recording);  // never at once, even with nothing left
        // Firing asks the recorder to stop; the finishing and the landing on the timeline run in
        // the drain that follows.
        autoStop.fire();
        drain();
        EXPECT_EQ(recorder->state().kind(), Kind::idle);
        EXPECT_EQ(job->job()->status, AIJobs::Status::done);
        // The stand-in recorder's result is 4 s long whatever was asked.
        EXPECT_EQ(job->job()->message, "Recorded 4.0 s and added it to the timeline.");
        job.reset();
        // Both owners must let go before the job is destroyed. The list is then empty, so timer(0)
        // is the next case's auto-stop again.
        services->current.reset();
        drain();
        EXPECT_EQ(liveTimers(), 0u);  // the job's timers went with it
    }
}

// A 5 s recording whose writer is too late closing the files fails 26 s after the job began: the
// failure is its message, with no detail, and the job's time is its own.
TEST_F(AIScreenRecordingJobTest, AFailedRecordingAnswersItsMessageAlone) {
    // The fake writer is told not to answer, so closing the files stays open until the test
    // completes it further down.
    m.writerAnswers = false;
    m.observedEnd = 5.0;
    // With a limit of 0 ms the wait for the writer runs out during the drain after the stop,
    // without a real delay.
    recorder->setFinishTimeoutMs(0);
    // The late writer is let go on a thread of its own; the test waits for it before the fake
    // machine it reports to goes.
    std::atomic<bool> writerGone{false};
    // The callback refers to a local variable and runs on another thread, hence the atomic flag
    // and the wait for it before the test returns.
    m.writerGone = [&] { writerGone = true; };
    auto job = makeJob(5.0);
    recordFor(job);
    ASSERT_EQ(recorder->state().kind(), Kind::recording);
    // Moving the start back stands in for 26 s of waiting. The status must then show 26 and not
    // the 5 s that were asked for.
    job->job()->startedAt -= std::chrono::seconds(26);
    timer(0).fire();
    drain();
    ASSERT_EQ(job->job()->status, AIJobs::Status::failed);
    const JSONValue status = job->job()->statusJSON({});
    EXPECT_FALSE(job->job()->detail) << status.encodedString();
    EXPECT_EQ(numberAt(status, "elapsed_seconds"), 26.0) << status.encodedString();
    EXPECT_EQ(textAt(status, "message"), "The screen recording failed: The recording’s files took too long to close. "
                                         "Orvik keeps them and offers the recording once they are closed.");
    // A start that failed before recording tells the job's own time.
    const auto refused = makeJob();
    // The outcome is handed to the job directly, since this one never had a session with the
    // recorder.
    refused->recorderDidChange(ScreenRecordingOutcome::failed("No screen."));
    EXPECT_FALSE(refused->job()->detail);
    ASSERT_TRUE(m.pendingFinish);
    // Completing the held finish lets the late writer end. The job has already failed by then, so
    // this is there to clear up the machine.
    m.pendingFinish(m.finish);
    drain();
    // The wait is bounded at 1000 steps of 10 ms, about ten seconds, so a writer that never goes
    // fails the next check instead of hanging the run.
    for (int i = 0; i < 1000 && !writerGone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(writerGone);
    drain();
}

TEST_F(AIScreenRecordingJobTest, TheAutoStopLeavesARecordingThatIsNoLongerItsOwn) {
    const auto job = makeJob(5.0);
    recordFor(job);
    // Nothing is written yet, so the auto-stop is armed for the full 5 s before the other observer
    // takes over.
    job->recorderDidStart(recorder->request()->sessionID, 0);
    auto other = std::make_shared<AIRecordingTestWatcher>();
    recorder->adoptSession(ScreenRecordingLanding::standard(), other);
    // The timer still fires after the takeover. The job has to notice that the session is no
    // longer its own and leave the recorder alone, or it would cut off someone else's recording.
    timer(0).fire();
    drain();
    EXPECT_EQ(recorder->state().kind(), Kind::recording);
    recorder->stopOrCancel();
}

TEST_F(AIScreenRecordingJobTest, AJobThatGoesAwayTakesItsPendingAutoStopAlong) {
    auto job = makeJob(5.0);
    recordFor(job);
    job->recorderDidStart(recorder->request()->sessionID, 0);
    ASSERT_EQ(liveTimers(), 3u);
    // The recorder still has this job as its observer, yet the timers are gone once these two
    // references are dropped: observing does not keep a job alive. The recording itself runs on,
    // so the test ends it below.
    services->current.reset();
    job.reset();
    EXPECT_EQ(liveTimers(), 0u);
    EXPECT_EQ(recorder->state().kind(), Kind::recording);
    recorder->stopOrCancel();
}

TEST_F(AIScreenRecordingJobTest, CancelStopsTheRecorderOrEndsAJobThatNeverStarted) {
    // During the countdown: the recorder ends the session as nothing recorded.
    const auto counting = makeJob();
    recordFor(counting, 3);
    // Cancelling through the registry must not stop the recorder from inside the call. The job
    // arms its stop task, timer 1, and the recorder still counts down until that fires.
    jobs.cancelJobs("P1");
    EXPECT_EQ(recorder->state().kind(), Kind::countingDown);  // on the recorder's own turn
    timer(1).fire();
    EXPECT_EQ(counting->job()->status, AIJobs::Status::cancelled);
    EXPECT_EQ(counting->job()->message, "Stopped before recording began; nothing was recorded.");

    // While recording: the capture stops and the job ends by the recorder's outcome.
    const auto recording = makeJob();
    recordFor(recording);
    recording->cancel();
    // The first job is still held and keeps positions 0 to 2, so the second job's stop task is at
    // 3 + 1 = 4.
    timers->at(4)->fire();
    drain();
    EXPECT_EQ(recording->job()->status, AIJobs::Status::done);
    EXPECT_EQ(recorder->state().kind(), Kind::idle);

    // Not the session's follower: a job whose capture began is left alone, one that never
    // began ends as stopped before the start.
    recording->cancel();
    const auto waiting = makeJob();
    // Without a session to stop, the job is cancelled within the call. Its own stop task, at 6 + 1
    // = 7, is therefore never armed.
    waiting->cancel();
    EXPECT_EQ(waiting->job()->status, AIJobs::Status::cancelled);
    EXPECT_FALSE(timers->at(7)->isActive());
}

// Each outcome is given straight to a fresh job, so no recording is run. A row without a next step
// also means that the job must end with no detail at all, as for a failure or a recording that
// never began.
TEST_F(AIScreenRecordingJobTest, TheOutcomeBecomesTheJobsStatusMessageAndDetail) {
    struct Case {
        const char* name;
        ScreenRecordingOutcome outcome;
        AIJobs::Status status;
        const char* message;
        std::optional<std::string> nextStep;
    };
    const platform::Uuid video = platform::Uuid::random(), mic = platform::Uuid::random();
    const Case cases[] = {
        {"added, video only", ScreenRecordingOutcome::added(result(), {video}), AIJobs::Status::done,
         "Recorded 4.0 s and added it to the timeline.",
         "It is on the timeline (clip_ids: the video at the end of V1; one undo step). Check it with look; tidy it "
         "with transcribe + cut_speech, or edit_clip to trim where you switched windows."},
        {"added, video and microphone", ScreenRecordingOutcome::added(result(12.96), {video, mic}), AIJobs::Status::done,
         "Recorded 13.0 s and added it to the timeline.",
         "It is on the timeline (clip_ids: the video at the end of V1, then the microphone on its own track; one undo "
         "step). Check it with look; tidy it with transcribe + cut_speech, or edit_clip to trim where you switched "
         "windows."},
        {"saved only", ScreenRecordingOutcome::savedOnly(result()), AIJobs::Status::done,
         "Recorded 4.0 s; the file is saved.", "Only the file was kept; add_clips it when you need it."},
        {"awaiting decision", ScreenRecordingOutcome::awaitingDecision(result()), AIJobs::Status::done,
         "The recording was cut short.",
         "Orvik is asking the user whether to add it to the timeline. Tell the user, or call record_screen "
         "action=resolve decision=add or keep."},
        {"failed", ScreenRecordingOutcome::failed("The disk is full."), AIJobs::Status::failed,
         "The screen recording failed: The disk is full.", std::nullopt},
        {"nothing recorded", ScreenRecordingOutcome::nothingRecorded(), AIJobs::Status::cancelled,
         "Stopped before recording began; nothing was recorded.", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = makeJob();
        // A waiting text is set first, so the check after the outcome shows that ending the job
        // clears it; otherwise an ended job would still ask the user for something.
        job->setWaiting(std::string("Tell the user to allow the microphone."));
        job->recorderDidChange(c.outcome);
        EXPECT_FALSE(job->waiting());
        EXPECT_EQ(job->job()->status, c.status);
        EXPECT_EQ(job->job()->message, c.message);
        EXPECT_TRUE(job->job()->finishedAt);
        if (!c.nextStep) {
            EXPECT_FALSE(job->job()->detail);
            continue;
        }
        ASSERT_TRUE(job->job()->detail);
        const JSONValue& detail = *job->job()->detail;
        EXPECT_EQ(textAt(detail, "next_step"), c.nextStep);
        EXPECT_EQ(textAt(detail, "file"), "/rec/Talk.mov");
        EXPECT_EQ(textAt(detail, "source"), "display 1");
        const auto* added = std::get_if<ScreenRecordingOutcome::Added>(&c.outcome.value);
        if (added) {
            EXPECT_EQ(memberAt(detail, "added_to_timeline"), JSONValue(true));
            // The AI sees short ids, so the expected list is built from the project's state in the
            // same way. Its order counts: the video first, then the microphone.
            const AIShortIDs ids(project->state());
            JSONValue::Array expected;
            for (const auto& id : added->clipIDs) expected.emplace_back(ids.shortID(id));
            EXPECT_EQ(memberAt(detail, "clip_ids"), JSONValue(expected));
        } else if (std::holds_alternative<ScreenRecordingOutcome::SavedOnly>(c.outcome.value)) {
            EXPECT_EQ(memberAt(detail, "added_to_timeline"), JSONValue(false));
        } else {
            // Failed and empty recordings have already left the loop, so the one outcome that
            // reaches this branch is the recording awaiting the user's decision.
            EXPECT_EQ(memberAt(detail, "waiting_for_decision"), JSONValue(true));
        }
    }
    // Of the six rows two add to the timeline. A saved file or an open decision changes nothing in
    // the project and so does not count in the round.
    EXPECT_EQ(rounds.round("P1").changeCount(), 2);  // one per added recording
}

// A timed recording's message says what it recorded, whatever was asked; why it stopped early is
// the detail's "incomplete".
TEST_F(AIScreenRecordingJobTest, ATimedRecordingSaysWhatItRecorded) {
    // Makes a result that was cut short for a stated reason, to show that this reason stays out of
    // the message.
    const auto partial = [](double duration) {
        ScreenRecordingResult r = result(duration);
        r.isPartial = true;
        r.partialReason = "The microphone \u201cSine source at 1000 Hz\u201d went away.";
        return r;
    };
    struct Case {
        const char* name;
        ScreenRecordingOutcome outcome;
        const char* message;
    };
    const Case cases[] = {
        {"added, cut short", ScreenRecordingOutcome::added(partial(5.04), {platform::Uuid::random()}),
         "Recorded 5.0 s and added it to the timeline."},
        {"saved, cut short", ScreenRecordingOutcome::savedOnly(partial(5.04)),
         "Recorded 5.0 s; the file is saved."},
        {"stopped early by a stop", ScreenRecordingOutcome::savedOnly(result(5.04)),
         "Recorded 5.0 s; the file is saved."},
        {"the whole length", ScreenRecordingOutcome::added(result(14.98), {platform::Uuid::random()}),
         "Recorded 15.0 s and added it to the timeline."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four jobs ask for 15 s, yet the message follows the result rounded to one decimal:
        // 5.04 reads as 5.0 and 14.98 as 15.0.
        const auto job = makeJob(15.0);
        job->recorderDidChange(c.outcome);
        EXPECT_EQ(job->job()->status, AIJobs::Status::done);
        EXPECT_EQ(job->job()->message, c.message);
    }
}

TEST_F(AIScreenRecordingJobTest, TheFirstFinishWinsButAnAddedRecordingStillCountsInTheRound) {
    const auto job = makeJob();
    job->fail("Orvik became busy with another screen recording before this one could start.");
    // The outcome arrives after the job has failed. Status and message stay as they were, but
    // clips did reach the timeline, so the round must still count one change or it would miss an
    // edit.
    job->recorderDidChange(ScreenRecordingOutcome::added(result(), {platform::Uuid::random()}));
    // A third ending, also without effect: the status stays failed and does not turn to cancelled.
    job->markStoppedBeforeStart();
    EXPECT_EQ(job->job()->status, AIJobs::Status::failed);
    EXPECT_EQ(job->job()->message, "Orvik became busy with another screen recording before this one could start.");
    EXPECT_FALSE(job->job()->detail);
    EXPECT_EQ(rounds.round("P1").changeCount(), 1);
    const JSONValue status = job->job()->statusJSON();
    EXPECT_FALSE(status["source"]);  // an ended job shows no live keys
}

TEST_F(AIScreenRecordingJobTest, TheResultDetailHasOnlyTheKeysTheResultGives) {
    const auto job = makeJob();
    // The duration is rounded to three decimals, so 4.0004 becomes 4.0, and a picture size of zero
    // leaves out width and height altogether.
    ScreenRecordingResult plain = result(4.0004, 0);
    EXPECT_EQ(JSONValue(job->resultDetail(plain)),
              JSONValue::object({{"file", "/rec/Talk.mov"}, {"duration", 4.0}, {"source", "display 1"}}));

    // Rounding differs by key: the duration 2.0006 rounds up to 2.001, while the size 3024.9 by
    // 1080.7 is cut to whole pixels, 3024 by 1080.
    ScreenRecordingResult full = result(2.0006, 3024.9);
    full.microphoneURL = "/rec/Talk-Mic.m4a";
    // Marked partial without a reason, the detail falls back to a general sentence; the reason set
    // at the end of the test takes its place.
    full.isPartial = true;
    // Notes add up instead of replacing each other, and come out in one text, in order, with a
    // space between them.
    job->addNote("The microphone was busy.");
    job->addNote("Only the screen was recorded.");
    const JSONValue detail(job->resultDetail(full));
    EXPECT_EQ(numberAt(detail, "duration"), 2.001);
    EXPECT_EQ(numberAt(detail, "width"), 3024);
    EXPECT_EQ(numberAt(detail, "height"), 1080);
    EXPECT_EQ(textAt(detail, "microphone_file"), "/rec/Talk-Mic.m4a");
    EXPECT_EQ(textAt(detail, "incomplete"), "The recording is incomplete.");
    EXPECT_EQ(textAt(detail, "note"), "The microphone was busy. Only the screen was recorded.");
    full.partialReason = "The display went away.";
    EXPECT_EQ(textAt(JSONValue(job->resultDetail(full)), "incomplete"), "The display went away.");
}

TEST_F(AIScreenRecordingJobTest, TheStartWaitEndsAtTheFirstPointWorthAnswering) {
    struct Case {
        const char* name;
        std::function<void(AIRecordingTest&, AIScreenRecordingJob&)> happen;
    };
    // Each case is one event that must end the wait: the capture begins, the user is needed, or
    // the job is over. None of them needs the deadline.
    const Case cases[] = {
        {"capture began", [](AIRecordingTest&, AIScreenRecordingJob& j) { j.recorderDidStart(platform::Uuid::random(), 0); }},
        {"the job waits for the user",
         [](AIRecordingTest&, AIScreenRecordingJob& j) { j.setWaiting(std::string("Allow the microphone.")); }},
        {"the job ended", [](AIRecordingTest&, AIScreenRecordingJob& j) { j.fail("busy"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = makeJob();
        int answered = 0;
        job->waitForStart(std::chrono::seconds(18), [&] { ++answered; });
        // Running the loop without any event must not answer; the 18 s deadline is a fake timer
        // that fires by hand.
        drain();
        EXPECT_EQ(answered, 0);
        c.happen(*this, *job);
        drain();
        EXPECT_EQ(answered, 1);
        // Clearing the waiting text is one more change to the job after its wait was answered, and
        // must not call the answer again.
        job->setWaiting(std::nullopt);
        drain();
        EXPECT_EQ(answered, 1);  // once
    }

    // Nothing happens: the deadline ends it, at the countdown + 15 s the caller passed.
    const auto idle = makeJob();
    int answered = 0;
    idle->waitForStart(std::chrono::seconds(18), [&] { ++answered; });
    // Earlier jobs may have gone and shifted the positions, but the newest job's last timer, its
    // start deadline, is still at the end of the list.
    FakeRecordingTimer& deadline = *timers->back();
    EXPECT_EQ(deadline.delay(), std::chrono::seconds(18));
    deadline.fire();
    drain();
    EXPECT_EQ(answered, 1);

    // A wait that is already over answers at once.
    const auto started = makeJob();
    started->recorderDidStart(platform::Uuid::random(), 0);
    // The capture has begun, so the answer comes inside this call: the count goes from 1 to 2 with
    // no drain in between.
    started->waitForStart(std::chrono::seconds(18), [&] { ++answered; });
    EXPECT_EQ(answered, 2);
}

TEST_F(AIScreenRecordingJobTest, AWaitEndsWithItsJob) {
    auto job = makeJob();
    int answered = 0;
    job->waitForStart(std::chrono::seconds(18), [&] { ++answered; });
    // The caller of a wait must get an answer even if the job disappears. It is queued and not
    // called during destruction, where the callback would meet a half-destroyed job, so the count
    // is 0 first and 1 after the drain.
    services->current.reset();
    job.reset();
    EXPECT_EQ(answered, 0);  // never from inside the job's end
    drain();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(liveTimers(), 0u);
}

TEST_F(AIScreenRecordingJobTest, ADragRecordingWaitsForTheUserToDragWithTheInstruction) {
    const auto job = makeJob(std::nullopt, true, "an area the user drags");
    // The session is put together here because recordFor would start with a ready display, and
    // this case has to stop at choosing the source.
    ScreenRecordingSession s;
    s.driver = ScreenRecordingSession::Driver::ai;
    s.countdownSeconds = 0;
    s.observer = job;
    ASSERT_TRUE(recorder->begin(std::move(s)));
    int answered = 0;
    job->waitForStart(std::chrono::seconds(15), [&] { ++answered; });
    // Beginning the session does not yet ask for anything; the instruction appears once the
    // recorder is choosing the source.
    EXPECT_FALSE(job->waitingText());
    ScreenRecordingOptions o = options();
    // Without a preset the recorder has no source to start with, and the region kind makes it wait
    // for the user to choose one.
    o.preset.reset();
    o.sourceKind = ScreenRecordingOptions::SourceKind::region;
    recorder->start(o, *project);
    ASSERT_EQ(recorder->state().kind(), Kind::choosingSource);
    drain();
    // Needing the user ends the start wait early, so the AI can pass on the instruction instead of
    // sitting out the 15 s.
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(job->waitingText(),
              "Ask the user to drag the area to record on the screen and press Record (Escape cancels).");
    EXPECT_EQ(textAt(job->job()->statusJSON(), "waiting_for_user"), job->waitingText());
    recorder->stopOrCancel();
    EXPECT_EQ(job->job()->status, AIJobs::Status::cancelled);
}

TEST_F(AIScreenRecordingJobTest, ARecordingLandsForTheAIAsOneUndoStepAndANeverSavedProjectIsSaved) {
    const QByteArray savedHome = qgetenv("HOME");
    // The home folder is pointed into the test's own folder, because the project is saved under
    // Downloads there. The earlier value is kept and put back at the end.
    qputenv("HOME", dir.filePath("home").toUtf8());
    std::filesystem::create_directories(dir.filePath("home/Downloads").toStdString());
    grants.grant({dir.filePath("any").toStdString()});  // the AI may write the test's folder
    OpenProjects registry;
    AIProjectOwnership ownership;
    AIProjectSessions sessions(registry, ownership, jobs, workspace);
    // The job needs the project sessions for this step: they are what the fixture leaves out and
    // what a project without a file is saved through.
    services->projectSessions = &sessions;

    const auto job = makeJob();
    // The microphone is switched on so that the recording lands as two clips, which makes the
    // single undo step worth testing.
    recordFor(job, 0, true);
    ASSERT_EQ(recorder->state().kind(), Kind::recording);
    // The stop comes from the recorder's own window here, not from the job's timers, and the job
    // still ends by the recorder's outcome.
    windows->onStop();
    drain();
    ASSERT_EQ(job->job()->status, AIJobs::Status::done);
    const JSONValue& detail = *job->job()->detail;
    ASSERT_EQ(detail["clip_ids"]->arrayValue()->size(), 2u);
    EXPECT_EQ(project->state().allClips().size(), 2u);
    EXPECT_EQ(textAt(detail, "file"), output());
    // The project takes its name from the recording: Talk.mov gives Talk.orvik.
    EXPECT_EQ(textAt(detail, "project_saved_to"), dir.filePath("home/Downloads/Orvik/Projects/Talk.orvik").toStdString());
    EXPECT_FALSE(project->isUntitled());
    ASSERT_TRUE(project->canUndo());
    // One undo has to remove both clips and leave nothing more to undo. If video and microphone
    // landed as separate steps, a clip would remain.
    project->undo();
    EXPECT_TRUE(project->state().allClips().empty());
    EXPECT_FALSE(project->canUndo());
    qputenv("HOME", savedHome);
}

TEST_F(AIScreenRecordingJobTest, TheAILandingJoinsAnOpenGroupAndRevealsOnlyVisibleProjects) {
    ScreenRecordingLanding landing = AIScreenRecordingTool::landing(*project, *services, context);
    EXPECT_TRUE(landing.reveals);
    int ran = 0;
    // A landing may arrive while a round's group is already open. Its change must run inside that
    // group, as a separate step would split the round's undo.
    project->transaction("Round", [&] {
        landing.commit([&] {
            ++ran;
            EXPECT_TRUE(project->history().isInTransaction());
        });
    });
    landing.commit([&] {
        ++ran;
        EXPECT_TRUE(project->history().isInTransaction());  // a group of its own
    });
    // The count is read right after the calls, so both changes ran within commit and were not put
    // off to a later turn.
    EXPECT_EQ(ran, 2);
    session.setProjectView("P1", AISession::ViewMode::background);
    // Whether to reveal is settled when the landing is made, so a new one is needed after the view
    // changes. With no call context the background view is not applied and the landing reveals
    // again.
    EXPECT_FALSE(AIScreenRecordingTool::landing(*project, *services, context).reveals);
    EXPECT_TRUE(AIScreenRecordingTool::landing(*project, *services, std::nullopt).reveals);
}

}  // namespace
}  // namespace tavlen
