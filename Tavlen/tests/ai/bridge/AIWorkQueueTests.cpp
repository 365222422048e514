#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include "Tavlen/ai/project/AIJobTools.h"
#include "Tavlen/ai/bridge/AIWorkQueue.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using Lane = AIWorkQueue::Lane;

class AIWorkQueueTest : public ::testing::Test {
protected:
    void SetUp() override { testing::eventLoop(); }

    // A running job in the registry, submitted to a lane; `started` records its start.
    std::shared_ptr<AIJobs::Job> submit(Lane lane, std::optional<int>* place = nullptr, std::string session = "A") {
        auto started = std::make_shared<bool>(false);
        auto job = jobs.registerJob(AIJobs::Kind::exportVideo, AICallContext{session, "AI", "p1", "p1"}, {});
        // The job holds its cancel action, so the action holds the job only weakly.
        job->cancelAction = AIWorkQueue::cancelAction(queue, job, started, [weak = std::weak_ptr(job)] {
            if (auto held = weak.lock()) held->end(AIJobs::Status::cancelled, "Stopped.");
        });
        auto at = queue.submit(job->id, lane, [this, started, id = job->id] {
            *started = true;
            order.push_back(id);
        });
        if (place) *place = at;
        return job;
    }
    template <class Condition>
    void runUntil(Condition condition) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(condition());
    }
    JSONValue call(const std::string& tool, JSONValue arguments, const std::string& session = "A") {
        mcpkit::MCPBridge::Request request("1", tool, std::move(arguments), {}, {}, session);
        auto answer = std::make_shared<std::optional<AIToolRouter::Answer>>();
        router.handleToolCall(request, [] { return true; }, [answer](AIToolRouter::Answer a) { *answer = std::move(a); });
        runUntil([&] { return answer->has_value(); });
        return *answer ? (*answer)->result : JSONValue();
    }
    static JSONValue payload(const JSONValue& result) { return JSONValue::decode(testing::resultText(result)); }

    AIJobs jobs;
    AIWorkQueue queue{jobs};
    std::vector<std::string> order;
    AIToolRouter router;
    AIJobTools tools{jobs, queue};
};

TEST_F(AIWorkQueueTest, LanesWaitInOrderAndIndependently) {
    bool exporterFree = true;
    queue.setEngineTest(Lane::exportVideo, [&] { return exporterFree; });
    std::optional<int> place;
    auto a = submit(Lane::exportVideo, &place);
    EXPECT_FALSE(place);  // started at once, never waited
    EXPECT_FALSE(queue.position(a->id));
    auto b = submit(Lane::transcription, &place);
    EXPECT_FALSE(place);
    auto c = submit(Lane::exportVideo, &place);
    auto d = submit(Lane::transcription, &place);
    auto e = submit(Lane::exportVideo, &place);
    EXPECT_EQ(queue.position(c->id), 1);
    EXPECT_EQ(queue.position(d->id), 1);
    EXPECT_EQ(queue.position(e->id), 2);
    EXPECT_EQ(*tools.statusJSON(*e).stringMember("status"), "queued");

    // The first export ends while the user's own export holds the engine: nothing starts.
    a->end(AIJobs::Status::done);
    exporterFree = false;
    b->end(AIJobs::Status::failed);
    runUntil([&] { return order.size() == 3; });
    EXPECT_EQ(order.back(), d->id);  // the transcription lane does not wait for the exporter
    EXPECT_EQ(queue.position(c->id), 1);
    exporterFree = true;
    runUntil([&] { return order.size() == 4; });
    EXPECT_EQ(order.back(), c->id);
    EXPECT_EQ(queue.position(e->id), 1);
    // A job that left the registry's running state frees the lane; the pump ends with the line.
    c->end(AIJobs::Status::cancelled);
    runUntil([&] { return order.size() == 5; });
    EXPECT_EQ(order.back(), e->id);
    runUntil([&] { return !queue.isPumping(); });
    EXPECT_EQ(AIWorkQueue::laneFromRaw("translation"), Lane::translation);
    EXPECT_FALSE(AIWorkQueue::laneFromRaw("Export"));
}

TEST_F(AIWorkQueueTest, JobToolsWaitReportAndCancel) {
    tools.install(router);
    EXPECT_EQ(testing::resultText(call("get_job", JSONValue::object({}))), "job_id is required.");
    EXPECT_EQ(testing::resultText(call("get_job", JSONValue::object({{"job_id", "export-9"}}))),
              "There is no job export-9. Jobs are forgotten when Orvik quits.");

    auto running = submit(Lane::translation);
    auto waiting = submit(Lane::translation);
    const JSONValue queued = payload(call("get_job", JSONValue::object({{"job_id", waiting->id}})));
    EXPECT_EQ(*queued.stringMember("status"), "queued");
    EXPECT_EQ(*queued["queue_position"]->doubleValue(), 1.0);

    EXPECT_EQ(testing::resultText(call("cancel_job", JSONValue::object({{"job_id", waiting->id}}), "B")),
              "Not cancelled: " + waiting->id + " was started by another AI session, and only that session may cancel it.");
    const JSONValue cancelled = payload(call("cancel_job", JSONValue::object({{"job_id", waiting->id}})));
    EXPECT_EQ(*cancelled.stringMember("status"), "cancelled");
    EXPECT_EQ(*cancelled.stringMember("message"), "Cancelled while waiting in line; nothing was started.");
    EXPECT_FALSE(queue.position(waiting->id));

    // A wait sees the job end while the main thread goes on; the withdrawn job never starts.
    QTimer::singleShot(300, [running] { running->end(AIJobs::Status::done, "Translated."); });
    const JSONValue done = payload(call("get_job", JSONValue::object({{"job_id", running->id}, {"wait_seconds", 30}})));
    EXPECT_EQ(*done.stringMember("status"), "done");
    EXPECT_EQ(*done.stringMember("message"), "Translated.");
    EXPECT_EQ(order.size(), 1u);

    // A started job is stopped through its own work; an ended one is answered as it is.
    auto third = submit(Lane::exportVideo);
    EXPECT_FALSE(queue.cancelWaiting(third->id));
    EXPECT_EQ(*payload(call("cancel_job", JSONValue::object({{"job_id", third->id}}))).stringMember("message"), "Stopped.");
    EXPECT_EQ(*payload(call("cancel_job", JSONValue::object({{"job_id", running->id}}))).stringMember("status"), "done");
}

// get_job refreshes a job before it reads the wait: a wait of the wrong type is told once the
// job has been brought up to date.
TEST_F(AIWorkQueueTest, JobWaitIsReadAfterTheRefresh) {
    tools.install(router);
    auto job = submit(Lane::translation);
    int refreshes = 0;
    job->refresh = [&refreshes](std::function<void()> done) {
        ++refreshes;
        QTimer::singleShot(0, [done] { done(); });
    };
    EXPECT_EQ(testing::resultText(call("get_job", JSONValue::object({{"job_id", job->id}, {"wait_seconds", "soon"}}))),
              "wait_seconds must be a number.");
    EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace tavlen
