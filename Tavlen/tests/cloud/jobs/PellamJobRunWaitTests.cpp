// The runner's wait against the service's stand-in, on a fake clock: the ends a status already
// gives, the poll pace, the service's failed and cancelled jobs, the answers that end a wait at
// once, the ten-failure rule of transport failures, checkpoint, and stopping the job when the
// owner is cancelled, with its three outcomes and the hand-off of a job that could not be stopped.
#include "Tavlen/tests/cloud/jobs/JobRunTestSupport.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/jobs/PellamBilling.h"
#include "Tavlen/cloud/jobs/PellamFollowUps.h"

#include <cmath>
#include <condition_variable>
#include <stdexcept>
#include <thread>

namespace {

using namespace jobruntest;
using tavlen::PellamBilling;
using tavlen::PellamFailure;
using Stop = PellamJobError::Stop;
using State = PellamJobStatus::State;

class JobRunWait : public JobRunStandIn {
protected:
    // A job the stand-in knows, as POST jobs answered it.
    PellamJobStatus submitted(const std::string& key = "key-1") {
        return makeRun().submit(request(key), later(60), {}, {});
    }
    static PellamJobStatus given(std::optional<State> state, std::string id = "job-given") {
        PellamJobStatus status;
        status.jobID = std::move(id);
        status.state = state;
        return status;
    }
    // The stand-in's polls answer with a cut body (a network failure) `times` times.
    static JSONValue cutPolls(int times) {
        return JSONValue::object({{"path", "jobs/*"}, {"method", "GET"}, {"status", 200},
                                  {"body", JSONValue::object({{"job_id", "job-1"}, {"status", "running"}})},
                                  {"cut_after_bytes", 3}, {"times", times}});
    }
};

TEST(JobRunPace, ThePollIntervalFollowsTheServiceWithinTwoToSixtySeconds) {
    // No wish gives 15 s. Any other wish is held between 2 and 60: 0.5, 0 and -4 become 2, 7 stays
    // 7, and 300 becomes 60. Raising zero and negative values to 2 keeps a faulty answer from
    // causing reads without a pause.
    const std::vector<std::pair<std::optional<double>, double>> cases{
        {std::nullopt, 15}, {0.5, 2}, {0, 2}, {-4, 2}, {7, 7}, {60, 60}, {300, 60}};
    for (const auto& [asked, pause] : cases) {
        PellamJobStatus status;
        status.jobID = "job";
        status.pollAfterSeconds = asked;
        EXPECT_EQ(PellamJobRun::pollInterval(status), pause) << (asked ? std::to_string(*asked) : "none");
    }
}

TEST(JobRunPace, TheDefaultPauseEndsAtOnceWhenStopped) {
    // A negative length and one that is not a number must return at once without throwing. NaN
    // needs its own check because every ordering comparison with it is false.
    PellamJobRun::defaultSleep(-3, {});
    PellamJobRun::defaultSleep(std::nan(""), {});
    std::stop_source stopped;
    stopped.request_stop();
    // A token that is already stopped throws even for a pause of no length, so a cancel is noticed
    // whatever the pace.
    EXPECT_THROW(PellamJobRun::defaultSleep(0, stopped.get_token()), tavlen::PellamCancelled);
    // An hour's pause ends as soon as another thread stops it.
    std::stop_source owner;
    // The short sleep gives the main thread time to enter the long pause. If the stop comes first,
    // the expectation still holds, as an already stopped token throws too.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        owner.request_stop();
    });
    EXPECT_THROW(PellamJobRun::defaultSleep(3600, owner.get_token()), tavlen::PellamCancelled);
}

// What the given status already decides, without a read, an update or a pause.
TEST_F(JobRunWait, AGivenStatusThatEndsTheWaitIsDecidedWithoutARead) {
    PellamJobStatus done = given(State::done);
    done.result.emplace();
    done.result->url = "https://127.0.0.1/results/job-given";
    PellamJobStatus cancelledFree = given(State::cancelled);
    cancelledFree.billing = PellamBilling{JSONValue::object({{"status", "not_charged"}})};
    PellamJobStatus failedWithError = given(State::failed);
    failedWithError.error = "The provider refused the prompt.";

    // An empty expected error means that wait returns the given status; otherwise wait must throw
    // exactly this error.
    struct Case {
        const char* name;
        PellamJobStatus status;
        std::optional<PellamJobError> expected;
        double deadlineSeconds = 60;
    };
    // A finished state is decided by its content: done needs a result, and cancelled counts as
    // free only when the billing says so. Missing texts get a standard sentence. For a queued or
    // running job the deadline decides, and both 0 s and -5 s from now count as passed.
    const std::vector<Case> cases{
        {"done with a result", done, std::nullopt},
        {"done without a result", given(State::done), PellamJobError::badAnswer("a finished job without a result")},
        {"no state", given(std::nullopt), PellamJobError::badAnswer("a job status Orvik does not know")},
        {"failed without a failure", given(State::failed),
         PellamJobError::failed(tavlen::PellamJobFailure("Pellam could not make it.", {}, "job-given"))},
        {"failed with an error text", failedWithError,
         PellamJobError::failed(tavlen::PellamJobFailure("The provider refused the prompt.", {}, "job-given"))},
        {"cancelled, no billing", given(State::cancelled),
         PellamJobError::failed(
             tavlen::PellamJobFailure("Cancellation acknowledged; billing remains unconfirmed.", {}, "job-given"))},
        {"cancelled, confirmed free", cancelledFree, PellamJobError::stopped(Stop::nothingCharged)},
        {"queued past the deadline", given(State::queued), PellamJobError::timedOut(), 0},
        {"running past the deadline", given(State::running), PellamJobError::timedOut(), -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Updates updates;
        std::optional<PellamJobStatus> result;
        const auto error = jobErrorOf([&] { result = makeRun().wait(c.status, later(c.deadlineSeconds), updates.handler(), {}); });
        EXPECT_EQ(error, c.expected) << (error ? error->message() : "no error");
        if (!c.expected) {
            EXPECT_EQ(result, c.status);
        }
        // The owner already holds the status it passed in, so it is not reported a second time.
        EXPECT_TRUE(updates.list.empty());
        EXPECT_TRUE(time->pauses().empty());
    }
    // There is no reset between the cases, so this one check covers them all: not one of them sent
    // a request.
    EXPECT_TRUE(s().received().empty());
    // The failure compared above holds only the short text. message() adds the prefix and, with
    // the billing unconfirmed, the warning not to generate again.
    EXPECT_EQ(jobErrorOf([&] { makeRun().wait(given(State::cancelled), later(60), {}, {}); })->message(),
              "Pellam job: Cancellation acknowledged; billing remains unconfirmed. Billing is not confirmed; query the "
              "original job and do not regenerate automatically.");
}

TEST_F(JobRunWait, PollsAtTheServicesPaceUntilTheResult) {
    control(JSONValue::object({{"poll_after_seconds", 7}}));
    PellamJobStatus first = submitted();
    first.pollAfterSeconds = 0.5;  // the first pause follows the given status
    Updates updates;
    std::vector<State> checked;
    PellamJobRun run = makeRun();
    run.checkpoint = [&](const PellamJobStatus& status, std::stop_token) { checked.push_back(*status.state); };
    const PellamJobStatus done = run.wait(first, later(600), updates.handler(), {});
    EXPECT_EQ(done.state, State::done);
    ASSERT_TRUE(done.result);
    EXPECT_EQ(done.result->url, s().url("/results/job-1"));
    std::vector<State> reported;
    for (const auto& status : updates.statuses()) reported.push_back(*status.state);
    EXPECT_EQ(reported, (std::vector<State>{State::queued, State::running, State::done}));
    // checkpoint runs once for each status that was read, in the same order as the updates.
    EXPECT_EQ(checked, reported);
    // The first pause follows the given 0.5 s, raised to the minimum of 2. The reads that give
    // queued and running each ask for 7, and done ends the wait without a further pause. Every
    // read thus comes after a pause.
    EXPECT_EQ(time->pauses(), (std::vector<double>{2, 7, 7}));
    EXPECT_EQ(count("GET", "jobs/job-1"), 3u);
}

TEST_F(JobRunWait, TheDeadlineEndsAWaitWithoutACancel) {
    control(JSONValue::object({{"poll_after_seconds", 20}, {"job_script", script({"running"})}}));
    const PellamJobStatus first = submitted();
    const auto error = jobErrorOf([&] { makeRun().wait(first, later(50), {}, {}); });
    EXPECT_EQ(error, PellamJobError::timedOut());
    // A pause is not shortened to fit the deadline. With a limit of 50 s the clock stands at 20,
    // then 40, which still allows a pause, then 60, which is past the limit.
    EXPECT_EQ(time->pauses(), (std::vector<double>{20, 20, 20}));
    // Running out of time says nothing about the job, so it is left to the service and may still
    // finish there.
    EXPECT_EQ(count("POST", "jobs/job-1/cancel"), 0u);
}

TEST_F(JobRunWait, TheServicesFailedAndCancelledJobsEndTheWait) {
    struct Case {
        const char* name;
        const char* state;
        std::optional<JSONValue> pinnedBilling;  // null: no billing
        std::function<void(const PellamJobError&)> check;
    };
    const std::vector<Case> cases{
        {"failed", "failed", std::nullopt,
         [](const PellamJobError& e) {
             // A failed ASSERT returns from the function it stands in, which must return void.
             // Here it leaves only the lambda, and the loop goes on with the next case.
             ASSERT_EQ(e.kind(), PellamJobError::Kind::failed);
             EXPECT_EQ(e.failure()->code, "generation_failed");
             EXPECT_EQ(e.failure()->jobID, "job-1");
             EXPECT_EQ(e.message(), "Pellam job: The job failed. Pellam reports a refund; billing.credits_charged is "
                                    "the remaining net charge (unused reservation returns may be partial).");
             // The argument false says that a job was named. The proof must then come from the
             // job's own billing, here the reported refund.
             EXPECT_TRUE(e.provesNothingCharged(false));
         }},
        {"cancelled, billing confirms 0", "cancelled", std::nullopt,
         [](const PellamJobError& e) { EXPECT_EQ(e, PellamJobError::stopped(Stop::nothingCharged)); }},
        {"cancelled without billing", "cancelled", JSONValue(nullptr),
         [](const PellamJobError& e) {
             ASSERT_EQ(e.kind(), PellamJobError::Kind::failed);
             EXPECT_EQ(e.failure()->message, "Pellam job cancelled.");
             EXPECT_FALSE(e.provesNothingCharged(false));
         }},
        {"cancelled with a charge", "cancelled", JSONValue::object({{"status", "charged"}, {"credits_charged", 5}}),
         [](const PellamJobError& e) {
             ASSERT_EQ(e.kind(), PellamJobError::Kind::failed);
             EXPECT_FALSE(e.provesNothingCharged(true));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        control(JSONValue::object({{"job_script", script({"running", c.state})}}));
        const PellamJobStatus first = submitted();
        // The billing is pinned after the submission because job_set needs the job's id.
        if (c.pinnedBilling)
            control(JSONValue::object({{"job_set", JSONValue::object({{"id", first.jobID}, {"billing", *c.pinnedBilling}})}}));
        const auto error = jobErrorOf([&] { makeRun().wait(first, later(600), {}, {}); });
        ASSERT_TRUE(error);
        c.check(*error);
        EXPECT_EQ(count("POST", "jobs/job-1/cancel"), 0u);
    }
}

// A poll answered 200 whose body does not read as this job's status (cut short, not JSON, members
// of the wrong types, another job's status) is no transport failure: the wait ends at that read,
// in the answer's words, and the job is neither read again nor stopped.
// A done answer whose result link is not https is read: the wait ends done with the link and the
// billing as sent (only the download refuses such a link).
TEST_F(JobRunWait, AResultLinkThatIsNotHttpsEndsTheWaitDoneWithItsBilling) {
    for (const std::string link : {"http://127.0.0.1:9/files/music.mp3", "ftp://cdn.example.com/out.png"}) {
        SCOPED_TRACE(link);
        s().reset();
        time = FakeTime::make();
        control(JSONValue::object({{"job_script", script({"running"})}}));
        const PellamJobStatus first = submitted();
        rules({JSONValue::object(
            {{"path", "jobs/*"},
             {"method", "GET"},
             {"status", 200},
             {"body", JSONValue::object({{"job_id", first.jobID},
                                         {"status", "done"},
                                         {"result", JSONValue::object({{"url", link}})},
                                         {"billing", JSONValue::object({{"status", "charged"}, {"credits_charged", 2}})}})}})});
        // Drops the submission's POST, so that the list of calls at the end shows the requests of
        // the wait alone.
        s().clearReceived();
        const PellamJobStatus done = makeRun().wait(first, later(6000), {}, {});
        EXPECT_EQ(done.state, PellamJobStatus::State::done);
        ASSERT_TRUE(done.result);
        EXPECT_EQ(done.result->url, link);
        ASSERT_TRUE(done.billing);
        // The charge must survive an odd link: the credits were spent, and the owner has to learn
        // of it from this status.
        EXPECT_EQ(PellamBilling::confirmedCharge(*done.billing), 2.0);
        EXPECT_EQ(calls(), std::vector<std::string>{"GET jobs/" + first.jobID});
    }
}

TEST_F(JobRunWait, AnAnswerOf200ThatDoesNotReadEndsTheWaitAtOnce) {
    const auto rule = [](const std::string& name) {
        // The rule spoils one read only. The job itself is set to done below, so a wait that
        // wrongly tried again would succeed on its second read and be caught.
        JSONValue::Object r{{"path", "jobs/*"}, {"method", "GET"}, {"times", 1}};
        if (name == "cut short") {
            r["status"] = 200;
            // The JSON stops in the middle of a word, but the HTTP answer itself is complete. This
            // makes it an unreadable answer, unlike the cut polls, whose transfer breaks off and
            // counts as a network failure.
            r["text"] = R"({"job_id": "job-1", "status": "runn)";
        } else if (name == "another job's status") {
            r["status"] = 200;
            // A well-formed status with another id must be refused; otherwise the wait could
            // report a different job's progress or result as its own.
            r["body"] = JSONValue::object({{"job_id", "job-9"}, {"status", "running"}});
        } else if (name == "a state of another JSON type") {
            r["status"] = 200;
            r["body"] = JSONValue::object({{"job_id", "job-1"}, {"status", 7}});
        } else {
            r["bad_body"] = name;
        }
        return JSONValue(std::move(r));
    };
    for (const std::string name : {"cut short", "not_json", "wrong_types", "another job's status",
                                   "a state of another JSON type"}) {
        SCOPED_TRACE(name);
        s().reset();
        time = FakeTime::make();
        control(JSONValue::object({{"job_script", script({"running"})}}));
        const PellamJobStatus first = submitted();
        control(JSONValue::object({{"job_set", JSONValue::object({{"id", first.jobID}, {"status", "done"}})}}));
        rules({rule(name)});
        s().clearReceived();
        const auto error = jobErrorOf([&] { makeRun().wait(first, later(6000), {}, {}); });
        // Five different defects give the same error, which carries only the HTTP status. The
        // owner can see that the answer was unusable but not in which way.
        EXPECT_EQ(error, PellamJobError::request(PellamFailure::badAnswer(200)))
            << (error ? error->message() : "no error");
        if (error) {
            EXPECT_EQ(error->message(), "Pellam's answer was not what Orvik expected (HTTP 200).");
        }
        // One read and nothing more: neither a second poll nor a cancel request follows.
        EXPECT_EQ(calls(), std::vector<std::string>{"GET jobs/job-1"});
    }
}

// A state word the client does not know is the service's own answer, unlike a state of another
// JSON type: the wait ends at the first such read.
TEST_F(JobRunWait, AStateWordItDoesNotKnowEndsTheWaitAtOnce) {
    control(JSONValue::object({{"job_script", script({"running"})}}));
    const PellamJobStatus first = submitted();
    rules({JSONValue::object({{"path", "jobs/*"}, {"method", "GET"}, {"status", 200},
                              {"body", JSONValue::object({{"job_id", "job-1"}, {"status", "paused"}})}})});
    const auto error = jobErrorOf([&] { makeRun().wait(first, later(600), {}, {}); });
    // This is the runner's own badAnswer and not a request error around a PellamFailure. The body
    // could be read as this job's status; only its meaning is unknown.
    EXPECT_EQ(error, PellamJobError::badAnswer("a job status Orvik does not know"))
        << (error ? error->message() : "no error");
    // The rule has no limit on its use, so this count alone shows that the wait did not ask again.
    EXPECT_EQ(count("GET", "jobs/job-1"), 1u);
}

// A refusal, or an answer of another status without a usable body, ends the wait at the first read.
TEST_F(JobRunWait, AnAnswerThatIsNoTransportFailureEndsTheWaitAtOnce) {
    struct Case {
        const char* name;
        JSONValue rule;
        PellamFailure expected;
    };
    // An empty 503 has no error object to read, so only its status is kept. The 500 carries a code
    // and a message, and both must reach the owner unchanged.
    const std::vector<Case> cases{
        {"503 without a body", JSONValue::object({{"path", "jobs/*"}, {"method", "GET"}, {"status", 503}, {"text", ""}}),
         PellamFailure::badAnswer(503)},
        {"an error answer",
         JSONValue::object({{"path", "jobs/*"}, {"method", "GET"}, {"status", 500},
                            {"body", JSONValue::object({{"error", JSONValue::object({{"code", "internal"}, {"message", "Oops."}})}})}}),
         PellamFailure::server({500, "internal", "Oops.", {}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        const PellamJobStatus first = submitted();
        rules({c.rule});
        const auto error = jobErrorOf([&] { makeRun().wait(first, later(600), {}, {}); });
        EXPECT_EQ(error, PellamJobError::request(c.expected)) << (error ? error->message() : "no error");
        EXPECT_EQ(count("GET", "jobs/job-1"), 1u);
        // The one pause is the one before the first read; the failed read is not followed by
        // another.
        EXPECT_EQ(time->pauses().size(), 1u);
        // The next case needs an empty list of pauses. The clock is replaced at the end here
        // because the fixture already gave the first case a new one.
        time = FakeTime::make();
    }
    s().reset();
    const PellamJobStatus first = submitted();
    rules({JSONValue::object({{"path", "jobs/*"}, {"method", "GET"}, {"status", 503}, {"text", ""}})});
    EXPECT_EQ(jobErrorOf([&] { makeRun().wait(first, later(600), {}, {}); })->message(),
              "Pellam's answer was not what Orvik expected (HTTP 503).");
}

TEST_F(JobRunWait, NineNetworkFailuresInARowAreRiddenOutAndTheTenthEndsTheWait) {
    for (const int cuts : {9, 10}) {
        SCOPED_TRACE(cuts);
        s().reset();
        time = FakeTime::make();
        control(JSONValue::object({{"job_script", script({"running"})}}));
        const PellamJobStatus first = submitted();
        // The job finishes while the network is down.
        control(JSONValue::object({{"job_set", JSONValue::object({{"id", first.jobID}, {"status", "done"}})}}));
        // With 9 cuts the tenth read arrives whole, finds the job done and ends the wait. With 10
        // cuts the tenth failure in a row ends it. Both ways take ten reads, so only the outcome
        // tells them apart.
        rules({cutPolls(cuts)});
        Updates updates;
        std::optional<PellamJobStatus> done;
        // The limit of 6000 s is far above the ten pauses of 2 s, so the deadline cannot be what
        // ends this wait.
        const auto error = jobErrorOf([&] { done = makeRun().wait(first, later(6000), updates.handler(), {}); });
        if (cuts == 9) {
            EXPECT_FALSE(error) << error->message();
            ASSERT_TRUE(done);
            EXPECT_EQ(done->state, State::done);
            // Failed reads are not reported; the single update is the done status from the read
            // that worked.
            EXPECT_EQ(updates.statuses().size(), 1u);
            EXPECT_EQ(count("GET", "jobs/job-1"), 10u);
        } else {
            ASSERT_TRUE(error);
            ASSERT_EQ(error->kind(), PellamJobError::Kind::request);
            EXPECT_EQ(error->requestFailure()->kind(), PellamFailure::Kind::network);
            EXPECT_TRUE(error->message().starts_with("Could not reach Pellam: ")) << error->message();
            EXPECT_TRUE(updates.list.empty());
            EXPECT_EQ(count("GET", "jobs/job-1"), 10u);
        }
        // Every retry keeps the last pace.
        EXPECT_EQ(time->pauses(), std::vector<double>(10, 2));
    }
}

// A checkpoint's network failure counts like a failed read; its own error ends the wait.
TEST_F(JobRunWait, ACheckpointFailureIsANetworkRetryOrTheWaitsEnd) {
    const PellamJobStatus first = submitted();
    int calls = 0;
    PellamJobRun run = makeRun();
    run.checkpoint = [&](const PellamJobStatus&, std::stop_token) {
        // The first read gives queued and its checkpoint fails with a network error. The wait goes
        // on to read running and then done, each with a checkpoint of its own, which makes three
        // calls.
        if (++calls == 1) throw PellamFailure::network("the receipt store is offline");
    };
    EXPECT_EQ(run.wait(first, later(600), {}, {}).state, State::done);
    EXPECT_EQ(calls, 3) << "the failed checkpoint's status stays current; the retry reads the next step";

    struct HookError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    s().reset();
    const PellamJobStatus again = submitted("key-2");
    // The same run is used again with another checkpoint. HookError is no PellamFailure, so it is
    // not retried and leaves wait with its own type.
    run.checkpoint = [](const PellamJobStatus&, std::stop_token) { throw HookError("contradicts the receipt"); };
    EXPECT_THROW(run.wait(again, later(600), {}, {}), HookError);
    // The owner's bookkeeping failed, not the job, so the job is left running at the service.
    EXPECT_EQ(count("POST", "jobs/" + again.jobID + "/cancel"), 0u);
}

// The owner is cancelled while the runner pauses: the job is stopped, and what the service
// answers decides the outcome and whether the job is handed off.
TEST_F(JobRunWait, ACancelDuringTheWaitStopsTheJobWithOneOfThreeOutcomes) {
    struct Case {
        const char* name;
        JSONValue switches;
        Stop outcome;
        bool handedOff;
        std::vector<std::string> after;  // the requests after the submission
    };
    // A stop counts as free only when the read after the cancel confirms it. The word not_charged
    // is enough; refunded without an amount is not. A refused or lost cancel is not followed by a
    // read. Every outcome other than nothingCharged hands the job off, since it may still cost
    // credits.
    const std::vector<Case> cases{
        {"cancelled, re-read refunds all", JSONValue::object({}), Stop::nothingCharged, false,
         {"POST jobs/job-1/cancel", "GET jobs/job-1"}},
        {"cancelled, billing not_charged",
         JSONValue::object({{"cancel_billing", JSONValue::object({{"status", "not_charged"}})}}), Stop::nothingCharged,
         false, {"POST jobs/job-1/cancel", "GET jobs/job-1"}},
        {"cancelled, billing without an amount",
         JSONValue::object({{"cancel_billing", JSONValue::object({{"status", "refunded"}})}}), Stop::unknown, true,
         {"POST jobs/job-1/cancel", "GET jobs/job-1"}},
        {"not cancellable", JSONValue::object({{"not_cancellable", true}}), Stop::alreadyStarted, true,
         {"POST jobs/job-1/cancel"}},
        {"no answer to the cancel",
         JSONValue::object({{"rules", JSONValue::array({JSONValue::object({{"path", "jobs/*/cancel"}, {"status", 200},
                                                                              {"body", JSONValue::object({})},
                                                                              {"cut_after_bytes", 1}})})}}),
         Stop::unknown, true, {"POST jobs/job-1/cancel"}},
        {"the re-read fails",
         JSONValue::object({{"rules", JSONValue::array({JSONValue::object(
                                          {{"path", "jobs/*"}, {"method", "GET"}, {"status", 502}, {"text", ""}})})}}),
         Stop::unknown, true, {"POST jobs/job-1/cancel", "GET jobs/job-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        time = FakeTime::make();
        control(JSONValue::object({{"job_script", script({"running"})}}));
        const PellamJobStatus first = submitted();
        s().clearReceived();
        std::stop_source owner;
        // The service's answers change as the owner is cancelled, after one good poll.
        time->onPause = [&](std::size_t index, double) {
            // Pause 0 passes and is followed by one good read, so the stop falls in pause 1.
            if (index != 1) return;
            // The switches wait until now because some of them would also spoil that first read.
            // The rule that answers 502 matches every GET of a job, not just the one after the
            // cancel.
            control(c.switches);
            owner.request_stop();
        };
        std::vector<std::string> handedOff;
        PellamJobRun run = makeRun();
        run.onUnstoppable = [&](const std::string& id) { handedOff.push_back(id); };
        const auto error = jobErrorOf([&] { run.wait(first, later(600), {}, owner.get_token()); });
        EXPECT_EQ(error, PellamJobError::stopped(c.outcome)) << (error ? error->message() : "no error");
        // The good read made before the stop comes first, then the requests the case expects from
        // stopping the job.
        std::vector<std::string> wanted{"GET jobs/job-1"};
        wanted.insert(wanted.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(calls(), wanted);
        EXPECT_EQ(handedOff, c.handedOff ? std::vector<std::string>{"job-1"} : std::vector<std::string>{});
        // The id is known to the owner, hence the argument false, so the proof can only come from
        // the outcome of the stop.
        EXPECT_EQ(error->provesNothingCharged(false), c.outcome == Stop::nothingCharged);
    }
}

// Cancelling the owner aborts a poll in flight, and the job is still stopped.
TEST_F(JobRunWait, ACancelAbortsAPollInFlight) {
    control(JSONValue::object({{"job_script", script({"running"})}}));
    const PellamJobStatus first = submitted();
    // The delay applies to one read only. The read that follows the cancel must be answered at
    // once, or the test would last the full 30 s.
    rules({JSONValue::object({{"path", "jobs/*"}, {"method", "GET"}, {"delay_ms", 30000}, {"times", 1}})});
    std::stop_source owner;
    std::optional<PellamJobError> error;
    std::jthread worker([&] { error = jobErrorOf([&] { makeRun().wait(first, later(600), {}, owner.get_token()); }); });
    while (count("GET", "jobs/job-1") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    owner.request_stop();
    worker.join();
    // The cancel and the read after it go out although the owner's token is already stopped;
    // without them the outcome could not be known to be free.
    EXPECT_EQ(error, PellamJobError::stopped(Stop::nothingCharged)) << (error ? error->message() : "no error");
    EXPECT_EQ(count("POST", "jobs/job-1/cancel"), 1u);
}

// Quitting is not cancelling: a quit during a pause or a poll in flight ends the wait at once,
// sends no cancel and leaves the job running at the service.
TEST_F(JobRunWait, AQuitEndsTheWaitAtOnceAndLeavesTheJobRunning) {
    for (const bool inFlight : {false, true}) {
        SCOPED_TRACE(inFlight ? "a poll in flight" : "a pause");
        s().reset();
        // A new clock also drops the pause hook of the case before, which refers to variables of
        // an iteration that has ended.
        time = FakeTime::make();
        control(JSONValue::object({{"job_script", script({"running"})}}));
        const PellamJobStatus first = submitted();
        s().clearReceived();
        std::stop_source owner, quit;
        // quit goes first, so that a runner which notices the stopped owner finds the quit already
        // set. Otherwise it could take the stop for a cancel and send a cancel request.
        const auto quitNow = [&] {
            quit.request_stop();
            owner.request_stop();
        };
        if (inFlight)
            rules({JSONValue::object({{"path", "jobs/*"}, {"method", "GET"}, {"delay_ms", 30000}, {"times", 1}})});
        else
            time->onPause = [&](std::size_t index, double) {
                if (index == 1) quitNow();
            };
        PellamJobRun run = makeRun();
        run.quit = quit.get_token();
        bool quitSeen = false;
        const auto started = std::chrono::steady_clock::now();
        std::jthread worker([&] {
            // Nothing may leave the thread's function as an exception, as that would end the
            // program. The flag tells a quit, reported as PellamCancelled, from every other end.
            try {
                run.wait(first, later(600), {}, owner.get_token());
            } catch (const tavlen::PellamCancelled&) {
                quitSeen = true;
            } catch (...) {
            }
        });
        if (inFlight) {
            while (count("GET", "jobs/job-1") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            quitNow();
        }
        worker.join();
        EXPECT_TRUE(quitSeen);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "not the poll's 30 s";
        EXPECT_EQ(count("POST", "jobs/job-1/cancel"), 0u) << "no cancel on quit";
    }
}

// A cancel the service confirms as free while it was working on the job has the one sentence
// of every nothing-charged stop.
TEST_F(JobRunWait, AConfirmedFreeCancelOfARunningJobHasTheNothingChargedSentence) {
    control(JSONValue::object({{"job_script", script({"running"})}}));
    const PellamJobStatus first = submitted();
    std::stop_source owner;
    time->onPause = [&](std::size_t index, double) {
        if (index == 1) owner.request_stop();
    };
    const auto error = jobErrorOf([&] { makeRun().wait(first, later(600), {}, owner.get_token()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->stop(), Stop::nothingCharged);
    // The sentence follows from the outcome alone. It is the same here although the last read
    // before the stop had said that the job was running.
    EXPECT_EQ(error->message(), "Stopped before Pellam started it; no credits were spent.");
}

// Without onUnstoppable a job that could not be stopped is followed on the run's follow-ups,
// which end at stopAll (the quit), in the middle of a pause.
TEST_F(JobRunWait, NotCancellableStartsAFollowUpThatEndsAtStopAll) {
    // Cancelling is refused from the start, so the stop ends as alreadyStarted and the job has to
    // be followed further.
    control(JSONValue::object({{"job_script", script({"running"})}, {"not_cancellable", true}}));
    const PellamJobStatus first = submitted();
    std::stop_source owner;
    // Guards followUpPaused, which the follow-up's thread sets and the test thread waits for.
    std::mutex mutex;
    std::condition_variable changed;
    bool followUpPaused = false;
    bool followUpSawStop = false;
    // The run's sleep serves both the wait on this thread and the follow-up on another; the
    // thread's id tells their pauses apart.
    const std::thread::id ownerThread = std::this_thread::get_id();
    time->onPause = [&](std::size_t index, double) {
        if (std::this_thread::get_id() == ownerThread) {
            if (index == 0) owner.request_stop();
            return;
        }
    };
    // Declared after the mutex, the condition and the flags, and so destroyed before them. Its
    // thread uses all of these through the sleep function.
    tavlen::PellamFollowUps followUps;
    PellamJobRun run = makeRun();
    // The follow-up's pause waits until it is stopped.
    run.sleep = [&, fake = time->sleep()](double seconds, std::stop_token stop) {
        // The owner's pauses stay on the fake clock and return at once. The follow-up's pause
        // below really blocks, so the test can find it in the middle of one.
        if (std::this_thread::get_id() == ownerThread) return fake(seconds, stop);
        std::unique_lock lock(mutex);
        // Set under the lock and before the notification, so the waiting test thread cannot miss
        // the change.
        followUpPaused = true;
        changed.notify_all();
        // The predicate is always false and nobody notifies this condition, so only the stop token
        // can end the wait. The lock is released meanwhile, which lets the test thread see the
        // flag.
        std::condition_variable_any().wait(lock, stop, [] { return false; });
        followUpSawStop = true;
        // Ends the pause the way the default sleep does when it is stopped, so the follow-up takes
        // its ordinary way out.
        throw tavlen::PellamCancelled();
    };
    // The run holds only a pointer, so the follow-ups must stay alive for as long as the run may
    // start one.
    run.followUps = &followUps;
    const auto error = jobErrorOf([&] { run.wait(first, later(600), {}, owner.get_token()); });
    EXPECT_EQ(error, PellamJobError::stopped(Stop::alreadyStarted));
    EXPECT_EQ(error->message(), "Pellam had already started it, so it could not be cancelled. Keep querying the "
                                "original job's billing; a successful result is saved to the user's Pellam library.");
    {
        std::unique_lock lock(mutex);
        // Waits until the follow-up has reached its pause. Without this, stopAll could come before
        // the pause, and the flag checked afterwards might not be set.
        changed.wait(lock, [&] { return followUpPaused; });
    }
    EXPECT_EQ(followUps.active(), 1u);
    followUps.stopAll();
    // Read without the lock, which relies on stopAll having waited for the follow-up's thread to
    // finish.
    EXPECT_TRUE(followUpSawStop);
    EXPECT_EQ(followUps.active(), 0u);
    // After the quit nothing more is followed.
    followUps.start(run, "job-1");
    // A start after stopAll has no effect, so a job handed over late, during a quit, cannot bring
    // up a new thread.
    EXPECT_EQ(followUps.active(), 0u);
}

}  // namespace
