// The runner's submit against the service's stand-in, on a fake clock: accepted jobs, slot waits
// and their deadline, the adoption of a job an error answer names, beforeSubmit, checkpoint, the
// POST's failures and a cancellation while the POST is in flight.
#include "Tavlen/tests/cloud/jobs/JobRunTestSupport.h"

#include "Tavlen/cloud/api/PellamFailure.h"

#include <stdexcept>
#include <thread>

namespace {

using namespace jobruntest;
using tavlen::PellamFailure;
using tavlen::PellamServerError;
using Stop = PellamJobError::Stop;
using State = PellamJobStatus::State;
using WaitingForSlot = PellamJobRun::WaitingForSlot;

// The tests compare whole errors, so the wording of these three sentences is checked exactly. The
// first belongs to a stop before any POST, the second to a stop in the pause after a refused POST,
// the third to a deadline reached while the service still refuses.
const std::string kCancelledBefore = "Cancelled before Pellam accepted the operation; no new POST was sent.";
const std::string kCancelledInWait = "Cancelled while waiting for a slot; Pellam did not accept the operation.";
const std::string kNoSlot = "No slot became available before the deadline; Pellam did not accept the operation.";

class JobRunSubmit : public JobRunStandIn {
protected:
    // The account runs its maximum of jobs: a plain refusal, without billing beside the counts.
    static JSONValue busy(int running, int limit) {
        // The null billing matters: a billing value in the body would join the fields beside the
        // two counts, and a refusal with a third field is not taken for a slot wait.
        return JSONValue::object({{"too_many_jobs", JSONValue::object({{"running", running}, {"limit", limit},
                                                                       {"billing", nullptr}})}});
    }
};

// Stands for an error of the owner's own, outside Pellam's error types. Thrown by beforeSubmit it
// ends as a notSubmitted error that keeps its text; thrown by checkpoint it leaves submit
// unchanged.
struct HookError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST_F(JobRunSubmit, AnAcceptedJobIsReportedCheckedAndReturned) {
    std::vector<std::string> checked;
    PellamJobRun run = makeRun();
    run.checkpoint = [&](const PellamJobStatus& status, std::stop_token) { checked.push_back(status.jobID); };
    Updates updates;
    // submit returns as soon as the service has taken the job: the state is still queued and the
    // fake clock has not been asked to pause. Following the job to its end is left to wait.
    const PellamJobStatus status = run.submit(request(), later(60), updates.handler(), {});
    EXPECT_EQ(status.state, State::queued);
    ASSERT_EQ(updates.list.size(), 1u);
    EXPECT_EQ(std::get<PellamJobStatus>(updates.list[0]), status);
    EXPECT_EQ(checked, std::vector<std::string>{status.jobID});
    EXPECT_EQ(updates.submission.id(), status.jobID);
    const auto posts = s().received("POST", "/api/orvik/v1/jobs");
    ASSERT_EQ(posts.size(), 1u);
    // The body is compared as one JSON value, so a member added to or dropped from what
    // submissionValue gives fails here too.
    EXPECT_EQ(*posts[0]["json"], request().submissionValue());
    EXPECT_TRUE(time->pauses().empty());
}

// The service's count of running jobs reaches the owner; the POST goes again after 15 s.
TEST_F(JobRunSubmit, ASlotWaitReportsRunningAndLimitAndPostsAgainAfterFifteenSeconds) {
    // The refusal has to be in place before submit runs, since the very first POST must meet it.
    control(busy(3, 3));
    int hookRuns = 0;
    PellamJobRun run = makeRun();
    run.beforeSubmit = [&](std::stop_token) { ++hookRuns; };
    // A slot frees while the runner pauses.
    time->onPause = [](std::size_t, double) { control(JSONValue::object({{"too_many_jobs", nullptr}})); };
    Updates updates;
    const PellamJobStatus status = run.submit(request(), later(600), updates.handler(), {});
    // The order is: POST refused, update with 3 of 3 running, pause of 15 s during which the
    // switch is cleared, second POST accepted, update with the job's status. That makes two
    // updates, two POSTs and one pause.
    ASSERT_EQ(updates.list.size(), 2u);
    EXPECT_EQ(std::get<WaitingForSlot>(updates.list[0]), (WaitingForSlot{3, 3}));
    EXPECT_EQ(std::get<PellamJobStatus>(updates.list[1]), status);
    EXPECT_EQ(time->pauses(), std::vector<double>{15});
    EXPECT_EQ(count("POST", "jobs"), 2u);
    EXPECT_EQ(hookRuns, 2) << "beforeSubmit runs before every POST";
}

// Refusals that look like a slot wait but fail its test, and one without the counts.
TEST_F(JobRunSubmit, OnlyAWellFormedRunningJobsRefusalWaitsForASlot) {
    struct Case {
        const char* name;
        int status;
        JSONValue fields;
        bool waits;
    };
    // A wait needs status 429 and fields that are either empty or exactly the two whole counts.
    // For example 2.5 running jobs, a third member such as queue, or the same counts under 503 all
    // turn the refusal into an ordinary request error.
    const std::vector<Case> cases{
        {"whole counts", 429, JSONValue::object({{"running", 3}, {"limit", 3}}), true},
        {"no counts", 429, JSONValue::object({}), true},
        {"fractional running", 429, JSONValue::object({{"running", 2.5}, {"limit", 3}}), false},
        {"a further field", 429, JSONValue::object({{"running", 3}, {"limit", 3}, {"queue", 1}}), false},
        {"another status", 503, JSONValue::object({{"running", 3}, {"limit", 3}}), false},
        // The body's billing joins the fields, and the test takes nothing but the two counts.
        {"billing beside the counts", 429,
         JSONValue::object({{"running", 3}, {"limit", 3}, {"billing", JSONValue::object({{"status", "not_charged"}})}}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        auto refusal = JSONValue::object({{"status", c.status}, {"code", "too_many_jobs"}, {"message", "Busy."},
                                          {"fields", c.fields}});
        control(JSONValue::object({{"submit_error", refusal}}));
        // A case that waits reaches this pause, which lifts the refusal and lets the second POST
        // through. A case that must not wait ends before any pause, so its refusal stays in force.
        time->onPause = [](std::size_t, double) { control(JSONValue::object({{"submit_error", nullptr}})); };
        Updates updates;
        const auto error = jobErrorOf([&] { makeRun().submit(request(), later(600), updates.handler(), {}); });
        if (c.waits) {
            // The streamed text is evaluated only when the expectation fails, so an empty error is
            // not dereferenced when all is well.
            EXPECT_FALSE(error) << error->message();
            ASSERT_EQ(updates.list.size(), 2u);
            // A refusal without counts is still reported as a wait, but with a default
            // WaitingForSlot, so an owner must be able to show a wait whose numbers are missing.
            const auto wanted = c.fields.objectValue()->empty() ? WaitingForSlot{} : WaitingForSlot{3, 3};
            EXPECT_EQ(std::get<WaitingForSlot>(updates.list[0]), wanted);
        } else {
            ASSERT_TRUE(error);
            // This has to be an ASSERT: the lines after it read the server error, which is there
            // only for a request error that came from the service.
            ASSERT_EQ(error->kind(), PellamJobError::Kind::request);
            const PellamServerError& e = error->requestFailure()->serverError();
            EXPECT_EQ(e.status, c.status);
            EXPECT_EQ(e.code, "too_many_jobs");
            EXPECT_EQ(error->message(), "Busy.");
            EXPECT_TRUE(updates.list.empty());
            // One POST shows that the refusal was not retried, even though its code is the one a
            // slot wait has.
            EXPECT_EQ(count("POST", "jobs"), 1u);
        }
    }
}

// At the deadline the wait is still reported, then the run ends: in words of its own with
// beforeSubmit, as timedOut without it.
TEST_F(JobRunSubmit, TheSlotDeadlineEndsTheWaitAfterItsUpdate) {
    for (const bool withHook : {false, true}) {
        SCOPED_TRACE(withHook ? "with beforeSubmit" : "without beforeSubmit");
        s().reset();
        control(busy(2, 2));
        PellamJobRun run = makeRun();
        if (withHook) run.beforeSubmit = [](std::stop_token) {};
        Updates updates;
        // The deadline is the present moment, so it has been reached by the time the first answer
        // is judged. The first POST still goes out and its refusal is still reported; only the
        // pause and a second POST are left out.
        const auto error = jobErrorOf([&] { run.submit(request(), time->now(), updates.handler(), {}); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, withHook ? PellamJobError::notSubmitted(kNoSlot) : PellamJobError::timedOut());
        ASSERT_EQ(updates.list.size(), 1u);
        EXPECT_EQ(std::get<WaitingForSlot>(updates.list[0]), (WaitingForSlot{2, 2}));
        EXPECT_EQ(count("POST", "jobs"), 1u);
        // Read this as an implication: with beforeSubmit the error must prove that nothing was
        // charged, while without it the condition is true either way and checks nothing.
        EXPECT_TRUE(error->provesNothingCharged(updates.submission.notNamed()) || !withHook);
    }
}

TEST_F(JobRunSubmit, ACancelBeforeThePostOrDuringASlotPauseSendsNothingMore) {
    struct Case {
        const char* name;
        bool withHook;
        bool duringPause;
        PellamJobError expected;
    };
    // Without a hook both moments give the same stopped error. With a hook the error is
    // notSubmitted, and its sentence tells whether the stop came before the first POST or after a
    // refused one.
    const std::vector<Case> cases{
        {"before, bare", false, false, PellamJobError::stopped(Stop::nothingCharged)},
        {"before, with hook", true, false, PellamJobError::notSubmitted(kCancelledBefore)},
        {"in the pause, bare", false, true, PellamJobError::stopped(Stop::nothingCharged)},
        {"in the pause, with hook", true, true, PellamJobError::notSubmitted(kCancelledInWait)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        control(busy(1, 1));
        std::stop_source owner;
        if (!c.duringPause) owner.request_stop();
        // Set for every case but reached only by those that get as far as a pause. The service is
        // busy, so the first POST is refused, the pause begins and the stop arrives inside it.
        time->onPause = [&](std::size_t, double) { owner.request_stop(); };
        PellamJobRun run = makeRun();
        if (c.withHook) run.beforeSubmit = [](std::stop_token) {};
        const auto error = jobErrorOf([&] { run.submit(request(), later(600), {}, owner.get_token()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.expected);
        // A stop made before submit leaves no POST at all; one made in the pause leaves the single
        // refused POST and no second.
        EXPECT_EQ(count("POST", "jobs"), c.duringPause ? 1u : 0u);
    }
}

TEST_F(JobRunSubmit, AFailingBeforeSubmitSendsNoPost) {
    // Shared by all the cases and not replaced between them. The last hook stops it for good, so a
    // case added after that one would begin with a cancelled owner.
    std::stop_source owner;
    // Each pair holds the sentence expected in the final error and the hook that causes it. A
    // thrown error passes its message on, so badAnswer("a stale quote") appears in its full form
    // with the text in brackets, while PellamCancelled is replaced by the runner's own sentence.
    const std::vector<std::pair<std::string, std::function<void(std::stop_token)>>> hooks{
        {kCancelledBefore, [](std::stop_token) { throw tavlen::PellamCancelled(); }},
        {"The shot plan changed; quote again.",
         [](std::stop_token) { throw PellamJobError::notSubmitted("The shot plan changed; quote again."); }},
        {"Pellam's answer was not what Orvik expected (a stale quote).",
         [](std::stop_token) { throw PellamJobError::badAnswer("a stale quote"); }},
        {"the receipt could not be written", [](std::stop_token) { throw HookError("the receipt could not be written"); }},
        // The hook finished, but the owner was cancelled meanwhile.
        {kCancelledBefore, [&](std::stop_token) { owner.request_stop(); }},
    };
    for (const auto& [expected, hook] : hooks) {
        SCOPED_TRACE(expected);
        s().reset();
        PellamJobRun run = makeRun();
        run.beforeSubmit = hook;
        const auto error = jobErrorOf([&] { run.submit(request(), later(60), {}, owner.get_token()); });
        ASSERT_TRUE(error);
        // Whatever the hook threw, the owner gets the one kind notSubmitted. It can therefore
        // treat every failure here as a POST that did not leave.
        EXPECT_EQ(*error, PellamJobError::notSubmitted(expected));
        EXPECT_EQ(count("POST", "jobs"), 0u);
        EXPECT_EQ(error->noChargeCode(), "local_not_sent");
    }
}

// An error answer that names a job means the service holds one for this request: it is followed,
// never sent again, even when the answer is also a running-jobs refusal.
TEST_F(JobRunSubmit, AnErrorAnswerThatNamesAJobIsAdopted) {
    struct Case {
        const char* name;
        JSONValue refusal;
        std::optional<JSONValue> firstBilling;
    };
    // The same value is sent in the refusal and expected on the adopted status, so the two cannot
    // drift apart.
    const auto billing = JSONValue::object({{"status", "reserved"}});
    // Adoption depends on the named job and not on the status or code: a 429 that would otherwise
    // be a slot wait is adopted as well. Billing is optional, and a value that is not an object,
    // here the string "reserved", is dropped without stopping the adoption.
    const std::vector<Case> cases{
        {"a conflict with billing",
         JSONValue::object({{"status", 409}, {"code", "duplicate_request"}, {"with_job", true}, {"billing", billing}}),
         billing},
        {"a running-jobs refusal",
         JSONValue::object({{"status", 429}, {"code", "too_many_jobs"}, {"with_job", true},
                            {"fields", JSONValue::object({{"running", 3}, {"limit", 3}})}}),
         std::nullopt},
        {"billing that is no object",
         JSONValue::object({{"status", 409}, {"code", "duplicate_request"}, {"with_job", true}, {"billing", "reserved"}}),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        control(JSONValue::object({{"submit_error", c.refusal}}));
        std::vector<PellamJobStatus> checked;
        PellamJobRun run = makeRun();
        run.checkpoint = [&](const PellamJobStatus& status, std::stop_token) { checked.push_back(status); };
        Updates updates;
        const PellamJobStatus status = run.submit(request(), later(600), updates.handler(), {});
        const auto statuses = updates.statuses();
        ASSERT_EQ(updates.list.size(), 2u) << "no slot wait for a named job";
        ASSERT_EQ(statuses.size(), 2u);
        // Built by hand with all other members at their defaults. The comparison therefore fails
        // if the runner fills in anything the error answer did not say, such as a state.
        PellamJobStatus adopted;
        adopted.jobID = "job-1";
        if (c.firstBilling) adopted.billing = tavlen::PellamBilling{*c.firstBilling};
        EXPECT_EQ(statuses[0], adopted) << "only the id and the answer's billing";
        // The second update is the job as the service reported it on the read, and that is what
        // submit returns, not the bare status made from the error answer.
        EXPECT_EQ(statuses[1], status);
        EXPECT_EQ(status.jobID, "job-1");
        EXPECT_EQ(status.state, State::queued);
        // checkpoint sees both statuses in the order of the updates, so a receipt can hold the
        // job's id before the read is tried.
        EXPECT_EQ(checked, statuses);
        EXPECT_EQ(calls(), (std::vector<std::string>{"POST jobs", "GET jobs/job-1"}));
        EXPECT_EQ(updates.submission.id(), "job-1");
    }
}

TEST_F(JobRunSubmit, AJobIdThatIsBlankOrNoStringIsNotAdopted) {
    // Three ids that cannot name a job: only white space, a number, and an empty string. Each must
    // leave the answer an ordinary refusal, with no update and no read of a job.
    for (const JSONValue& id : {JSONValue(" \t\n"), JSONValue(7), JSONValue("")}) {
        SCOPED_TRACE(id.encodedString());
        s().reset();
        control(JSONValue::object({{"submit_error", JSONValue::object({{"status", 409}, {"code", "duplicate_request"},
                                                                        {"fields", JSONValue::object({{"job_id", id}})}})}}));
        Updates updates;
        const auto error = jobErrorOf([&] { makeRun().submit(request(), later(600), updates.handler(), {}); });
        ASSERT_TRUE(error);
        ASSERT_EQ(error->kind(), PellamJobError::Kind::request);
        EXPECT_EQ(error->requestFailure()->serverError().code, "duplicate_request");
        EXPECT_TRUE(updates.list.empty());
        EXPECT_EQ(calls(), std::vector<std::string>{"POST jobs"});
        // The argument true says that no job was named to the owner, the more favourable case.
        // Even so a duplicate_request answer proves nothing, because it speaks of an earlier
        // submission.
        EXPECT_FALSE(error->provesNothingCharged(true)) << "the service may hold a job";
    }
}

// The read of an adopted job fails: the run ends with the answer that named the job.
TEST_F(JobRunSubmit, AnAdoptedJobWhoseReadFailsEndsWithTheNamingAnswer) {
    control(JSONValue::object({{"submit_error", JSONValue::object({{"status", 409}, {"code", "duplicate_request"},
                                                                    {"message", "Already submitted."},
                                                                    {"fields", JSONValue::object({{"job_id", "job-gone"}})}})}}));
    Updates updates;
    const auto error = jobErrorOf([&] { makeRun().submit(request(), later(600), updates.handler(), {}); });
    ASSERT_TRUE(error);
    ASSERT_EQ(error->kind(), PellamJobError::Kind::request);
    const PellamServerError& e = error->requestFailure()->serverError();
    EXPECT_EQ(e.code, "duplicate_request") << "not the read's not_found";
    EXPECT_EQ(error->message(), "Already submitted.");
    // The adopted id is reported before the read is tried. The owner therefore knows which job to
    // ask about although submit ends in an error.
    ASSERT_EQ(updates.statuses().size(), 1u);
    EXPECT_EQ(updates.statuses()[0].jobID, "job-gone");
    EXPECT_EQ(calls(), (std::vector<std::string>{"POST jobs", "GET jobs/job-gone"}));
}

TEST_F(JobRunSubmit, AFailingCheckpointAfterTheAcceptedPostLeavesTheJobRunning) {
    PellamJobRun run = makeRun();
    run.checkpoint = [](const PellamJobStatus&, std::stop_token) { throw HookError("the receipt is full"); };
    // The error is caught by its own type because it must come out of submit as thrown, not turned
    // into a PellamJobError.
    try {
        run.submit(request(), later(60), {}, {});
        // Without this line a submit that swallowed the checkpoint's error would pass the test
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const HookError& error) {
        EXPECT_STREQ(error.what(), "the receipt is full");
    }
    EXPECT_EQ(calls(), std::vector<std::string>{"POST jobs"}) << "no cancel request";
}

TEST_F(JobRunSubmit, TheFailuresOfThePostBecomeRequestErrors) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<tavlen::PellamJobRequest()> make;
        PellamFailure::Kind kind;
        std::size_t posts;
        bool provesNothing;  // while no job id is known
    };
    // The two refusals by the service prove that nothing was charged. A cut or unreadable answer
    // does not, since the POST had arrived by then. The last case sends nothing, yet it is
    // reported with the network kind, and that kind alone is no proof.
    const std::vector<Case> cases{
        {"insufficient credits", [] { control(JSONValue::object({{"balance", 1}})); }, [] { return request(); },
         PellamFailure::Kind::server, 1, true},
        {"price changed", [] { control(JSONValue::object({{"quote", JSONValue::object({{"credits", 80}})}})); },
         [] { return request(); }, PellamFailure::Kind::server, 1, true},
        {"a cut answer",
         [] {
             // Only three bytes of the announced body are sent, so the client sees a broken
             // connection rather than bad JSON. That is why the kind is network here and badAnswer
             // in the next case.
             rules({JSONValue::object({{"path", "jobs"}, {"method", "POST"}, {"status", 200},
                                       {"body", JSONValue::object({{"job_id", "job-1"}})}, {"cut_after_bytes", 3}})});
         },
         [] { return request(); }, PellamFailure::Kind::network, 1, false},
        {"an answer that is no JSON",
         [] { rules({JSONValue::object({{"path", "jobs"}, {"method", "POST"}, {"bad_body", "not_json"}})}); },
         [] { return request(); }, PellamFailure::Kind::badAnswer, 1, false},
        {"a request that fails its own check", [] {},
         [] {
             // Setting recipePin on the otherwise good request is enough to fail the request's own
             // check, so no POST reaches the service.
             auto r = request();
             r.recipePin = "pin-1";
             return r;
         },
         PellamFailure::Kind::network, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        // Must come after the reset, which would otherwise clear the switches and rules the case
        // has just set.
        c.arrange();
        Updates updates;
        const auto error = jobErrorOf([&] { makeRun().submit(c.make(), later(60), updates.handler(), {}); });
        ASSERT_TRUE(error);
        ASSERT_EQ(error->kind(), PellamJobError::Kind::request);
        EXPECT_EQ(error->requestFailure()->kind(), c.kind);
        EXPECT_EQ(count("POST", "jobs"), c.posts);
        EXPECT_TRUE(updates.list.empty());
        EXPECT_EQ(error->provesNothingCharged(updates.submission.notNamed()), c.provesNothing);
    }
}

// The owner is cancelled while the POST is on its way: the POST finishes, the job is reported and
// checked, and only then is the cancel request sent.
TEST_F(JobRunSubmit, ACancelDuringThePostLetsItFinishThenCancelsTheJob) {
    // The delay keeps the answer back long enough for the stop to fall between the arrival of the
    // POST and its answer.
    rules({JSONValue::object({{"path", "jobs"}, {"method", "POST"}, {"delay_ms", 400}})});
    std::stop_source owner;
    std::vector<std::string> checked;
    PellamJobRun run = makeRun();
    run.checkpoint = [&](const PellamJobStatus& status, std::stop_token) { checked.push_back(status.jobID); };
    Updates updates;
    std::optional<PellamJobError> error;
    std::jthread worker([&] { error = jobErrorOf([&] { run.submit(request(), later(60), updates.handler(), owner.get_token()); }); });
    while (count("POST", "jobs") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    owner.request_stop();
    // Joining first makes the worker's writes to error, checked and updates visible here and ends
    // its use of them.
    worker.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, PellamJobError::stopped(Stop::nothingCharged)) << error->message();
    // One update only: the read made after the cancel serves to settle the billing and is not
    // reported.
    ASSERT_EQ(updates.statuses().size(), 1u);
    EXPECT_EQ(updates.statuses()[0].jobID, "job-1");
    EXPECT_EQ(checked, std::vector<std::string>{"job-1"});
    EXPECT_EQ(calls(), (std::vector<std::string>{"POST jobs", "POST jobs/job-1/cancel", "GET jobs/job-1"}));
}

// A POST lost on its way (dropped before the service saw it, or taken and its answer cut) is
// sent once: the submit ends with the transport's words, which cannot tell whether a job was made,
// and the service holds at most the one job that POST made.
TEST_F(JobRunSubmit, APostLostToTheTransportIsSentOnceAndEndsInItsWords) {
    struct Case {
        const char* name;
        JSONValue rule;
        bool madeAJob;
    };
    // Each rule works once. A second POST would therefore be accepted, and a runner that sent
    // again would show up as a success with two POSTs instead of an error with one.
    const std::vector<Case> cases{
        {"dropped", JSONValue::object({{"path", "jobs"}, {"method", "POST"}, {"times", 1}, {"drop", true}}), false},
        {"taken, its answer cut",
         JSONValue::object({{"path", "jobs"}, {"method", "POST"}, {"times", 1}, {"cut_after_bytes", 3}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        // A new clock for each case, so that the check for no pauses at the end looks at this case
        // alone.
        time = FakeTime::make();
        rules({c.rule});
        Updates updates;
        const auto error = jobErrorOf([&] { makeRun().submit(request("key-lost"), later(60), updates.handler(), {}); });
        ASSERT_TRUE(error);
        ASSERT_EQ(error->kind(), PellamJobError::Kind::request);
        EXPECT_EQ(error->requestFailure()->kind(), PellamFailure::Kind::network);
        EXPECT_EQ(error->message(), "Could not reach Pellam: " + error->requestFailure()->networkText());
        EXPECT_FALSE(error->provesNothingCharged(updates.submission.notNamed()));
        EXPECT_EQ(count("POST", "jobs"), 1u) << "sent once";
        EXPECT_EQ(s().submissions("key-lost"), 1u);
        bool known = true;
        try {
            standInAPI().jobStatus("job-1", cloudtest::kStandInKey);
        } catch (const PellamFailure&) {
            known = false;
        }
        EXPECT_EQ(known, c.madeAJob);
        EXPECT_TRUE(updates.list.empty());
        EXPECT_TRUE(time->pauses().empty());
    }
}

// Quitting while the POST is on its way ends it at once: no wait for its answer, no cancel.
TEST_F(JobRunSubmit, AQuitDuringThePostEndsItAtOnceWithoutACancel) {
    // The answer would take 30 s, far above the 10 s limit checked below, so a submit that waited
    // for it cannot pass.
    rules({JSONValue::object({{"path", "jobs"}, {"method", "POST"}, {"delay_ms", 30000}})});
    std::stop_source owner, quit;
    PellamJobRun run = makeRun();
    run.quit = quit.get_token();
    bool quitSeen = false;
    const auto started = std::chrono::steady_clock::now();
    std::jthread worker([&] {
        // An exception that leaves a thread's function ends the whole program, so everything is
        // caught here. Only PellamCancelled sets the flag; any other error, or a normal return,
        // leaves it false and fails the test.
        try {
            run.submit(request(), later(60), {}, owner.get_token());
        } catch (const tavlen::PellamCancelled&) {
            quitSeen = true;
        } catch (...) {
        }
    });
    while (count("POST", "jobs") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // quit is set before the owner is stopped. In the other order the runner could see a stopped
    // owner without a quit, which means an ordinary cancel: let the POST finish, then cancel the
    // job.
    quit.request_stop();
    owner.request_stop();
    worker.join();
    EXPECT_TRUE(quitSeen);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "not the POST's 30 s";
    EXPECT_EQ(calls(), std::vector<std::string>{"POST jobs"});
}

}  // namespace
