// The follow-up of a job the runner could not stop, against the service's stand-in on a fake
// clock: what ends it (the job's end, its time, ten network failures, any other failure, a stop),
// and the owner that keeps the follow-ups' threads and ends them at quit.
#include "Tavlen/tests/cloud/jobs/JobRunTestSupport.h"

#include "Tavlen/cloud/jobs/PellamFollowUps.h"

#include <condition_variable>
#include <thread>

namespace {

using namespace jobruntest;

class FollowUp : public JobRunStandIn {
protected:
    std::string runningJob(const std::vector<const char*>& steps) {
        JSONValue::Array script;
        for (const char* state : steps) script.push_back(JSONValue::object({{"status", state}}));
        control(JSONValue::object({{"job_script", JSONValue(std::move(script))}, {"poll_after_seconds", 4}}));
        return makeRun().submit(request(), later(60), {}, {}).jobID;
    }
};

TEST_F(FollowUp, ItPollsAtTheServicesPaceUntilTheJobEnds) {
    struct Case {
        const char* name;
        std::vector<const char*> steps;
        std::size_t reads;
    };
    const std::vector<Case> cases{
        {"done", {"queued", "running", "done"}, 3},
        {"failed", {"running", "failed"}, 2},
        {"cancelled", {"cancelled"}, 1},
        {"a state word it does not know", {"running", "paused"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        time = FakeTime::make();
        const std::string id = runningJob(c.steps);
        makeRun().followUntilSettled(id, {});
        EXPECT_EQ(count("GET", "jobs/" + id), c.reads);
        std::vector<double> pauses(c.reads, 4);
        pauses[0] = 15;  // it knows no pace before its first read
        EXPECT_EQ(time->pauses(), pauses);
    }
}

TEST_F(FollowUp, ItEndsWhenItsTimeIsUp) {
    const std::string id = runningJob({"running"});
    PellamJobRun run = makeRun();
    run.maxWait = 23;
    run.followUntilSettled(id, {});
    // 15 s, then 4 s twice: 23 s have passed.
    EXPECT_EQ(time->pauses(), (std::vector<double>{15, 4, 4}));
    EXPECT_EQ(count("GET", "jobs/" + id), 3u);
}

TEST_F(FollowUp, TenNetworkFailuresInARowOrAnyOtherFailureEndIt) {
    const std::string id = runningJob({"running"});
    rules({JSONValue::object({{"path", "jobs/*"}, {"method", "GET"}, {"status", 200},
                              {"body", JSONValue::object({{"job_id", id}, {"status", "running"}})},
                              {"cut_after_bytes", 2}, {"times", 100}})});
    makeRun().followUntilSettled(id, {});
    EXPECT_EQ(count("GET", "jobs/" + id), 10u);

    s().clearReceived();
    rules({JSONValue::object({{"path", "jobs/*"}, {"method", "GET"}, {"status", 503}, {"text", ""}})});
    makeRun().followUntilSettled(id, {});
    EXPECT_EQ(count("GET", "jobs/" + id), 1u);
}

// The owner keeps each follow-up's thread; stopAll ends a pause at once and joins; a follow-up
// that ended on its own is let go when the next one starts.
TEST_F(FollowUp, TheOwnerEndsItsFollowUpsAtStopAll) {
    const std::string id = runningJob({"running"});
    std::mutex mutex;
    std::condition_variable changed;
    int paused = 0;
    int sawStop = 0;
    PellamJobRun run = makeRun();
    run.sleep = [&](double, std::stop_token stop) {
        std::unique_lock lock(mutex);
        ++paused;
        changed.notify_all();
        std::condition_variable_any().wait(lock, stop, [] { return false; });
        ++sawStop;
        throw tavlen::PellamCancelled();
    };
    {
        tavlen::PellamFollowUps followUps;
        followUps.start(run, id);
        followUps.start(run, id);
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return paused == 2; });
        }
        EXPECT_EQ(followUps.active(), 2u);
        followUps.stopAll();
        EXPECT_EQ(sawStop, 2);
        EXPECT_EQ(followUps.active(), 0u);
    }
    // The destructor does the same for what is still running.
    paused = sawStop = 0;
    {
        tavlen::PellamFollowUps followUps;
        followUps.start(run, id);
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return paused == 1; });
    }
    EXPECT_EQ(sawStop, 1);
    EXPECT_EQ(count("GET", "jobs/" + id), 0u) << "no read after a stopped pause";

    // A follow-up that ended by itself.
    tavlen::PellamFollowUps followUps;
    PellamJobRun quick = makeRun();
    quick.maxWait = 0;
    followUps.start(quick, id);
    while (followUps.active() != 0) std::this_thread::yield();
    followUps.start(quick, id);
    followUps.stopAll();
}

}  // namespace
