/*
 * Checks the job registry by itself, with no bridge or router: ids, the status answer, stopping by
 * project, reopening, and how long ended jobs are kept. Each test makes its own registry and
 * registers jobs with a kind, an optional call context and a stop callback. It then drives the
 * returned Job through its function members and end(), and reads the outcome back through
 * statusJSON(), job() or runningJobs(). Because the test and the registry share the same Job
 * object, a change made on one side shows on the other.
 */
#include "Tavlen/ai/bridge/AIJobs.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {
namespace {

TEST(AIJobs, IdsStatusAndStop) {
    AIJobs jobs;
    AICallContext context;
    context.projectID = "p2";
    context.stopProjectID = "p2";
    // Both jobs' callbacks raise this one counter, so a count of 1 after the stop shows that the
    // transcript's callback was left alone.
    int cancelled = 0;
    auto exportJob = jobs.registerJob(AIJobs::Kind::exportVideo, context, [&] { ++cancelled; });
    auto other = jobs.registerJob(AIJobs::Kind::transcript, std::nullopt, [&] { ++cancelled; });
    // One counter runs across the kinds: the second job is transcript-2, not transcript-1.
    EXPECT_EQ(exportJob->id, "export-1");
    EXPECT_EQ(other->id, "transcript-2");
    exportJob->progress = [] { return 0.456; };
    const auto status = exportJob->statusJSON();
    EXPECT_EQ(*status.stringMember("status"), "running");
    // Progress is rounded to two decimals, so 0.456 is answered as 0.46.
    EXPECT_EQ(status["progress"]->doubleValue(), 0.46);
    EXPECT_EQ(*status.stringMember("project"), "p2");
    // A lookup that gives a number for this job turns "running" into "queued" in the answer alone;
    // the next steps still treat the job as running.
    EXPECT_EQ(*exportJob->statusJSON([](const std::string&) { return std::optional(2); }).stringMember("status"), "queued");

    // Only the export was registered with a context for p2; the transcript has none, so no
    // project's stop reaches it. The callback merely counts, so the test ends the job itself
    // below.
    EXPECT_EQ(jobs.cancelJobs("p2"), std::vector<std::string>{"export-1"});
    EXPECT_EQ(cancelled, 1);
    exportJob->end(AIJobs::Status::cancelled, "Stopped.", mcpkit::JSONValue::object({{"file", "a.mp4"}}));
    EXPECT_EQ(jobs.runningJobs().size(), 1u);
    const auto ended = exportJob->statusJSON();
    EXPECT_EQ(*ended.stringMember("message"), "Stopped.");
    EXPECT_EQ(*ended.stringMember("file"), "a.mp4");
    // The progress function is still set here, but an ended job no longer reports it.
    EXPECT_FALSE(ended["progress"]);
}

// A figure JSON cannot spell costs only itself: the whole answer is written, and read back by
// the JSON reader, with that figure as null and everything else as it was.
TEST(AIJobs, ANumberThatIsNotFiniteIsAnsweredAsNullNotTheWholeAnswerLost) {
    using mcpkit::JSONValue;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(AIJobs::Job&)> set;
        std::vector<std::string> nulls;  // members answered as null
        std::string kept;                // a member kept as it was
    };
    // The third case leaves nulls empty because its bad figures lie inside nested values; the
    // quotes branch at the end of the loop checks those.
    const std::vector<Case> cases{
        {"a live detail's price past what a number holds",
         [&](AIJobs::Job& job) {
             job.liveDetail = [&] { return JSONValue::Object{{"credits_needed", inf}, {"batch_count", 1}}; };
         },
         {"credits_needed"}, "batch_count"},
        {"a progress that is no number",
         [&](AIJobs::Job& job) {
             job.progress = [&] { return std::optional<double>(nan); };
             job.liveDetail = [] { return JSONValue::Object{{"phase", "uploading"}}; };
         },
         {"progress"}, "phase"},
        {"an ended job's detail, deep in an array and an object",
         [&](AIJobs::Job& job) {
             job.end(AIJobs::Status::failed, "Pellam returned an invalid price; nothing was started.",
                     JSONValue::object({{"quotes", JSONValue::array({2.5, -inf})},
                                        {"budget", JSONValue::object({{"needed", nan}, {"limit", 1000}})},
                                        {"recovery_state", "generation_needed"}}));
         },
         {}, "recovery_state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIJobs jobs;
        auto job = jobs.registerJob(AIJobs::Kind::voiceover, std::nullopt, [] {});
        // Plain functions go in first, so that each case replaces only the member it is about.
        job->progress = [] { return std::optional<double>(); };
        job->liveDetail = [] { return JSONValue::Object{}; };
        job->waitingForUser = [] { return std::optional<std::string>(); };
        c.set(*job);
        std::string text;
        ASSERT_NO_THROW(text = job->statusJSON().encodedData());
        // Decoding the written text proves that the bytes are valid JSON, which looking at the
        // value in memory would not.
        const JSONValue answer = JSONValue::decode(text);
        EXPECT_EQ(*answer.stringMember("job_id"), job->id) << text;
        for (const std::string& name : c.nulls) {
            // A missing member and a null one differ here: the first check wants the member
            // present, the second wants it null.
            ASSERT_TRUE(answer[name]) << name << " in " << text;
            EXPECT_TRUE(answer[name]->isNull()) << text;
        }
        EXPECT_TRUE(answer[c.kept]) << text;
        if (const JSONValue* quotes = answer["quotes"]) {
            EXPECT_EQ(*quotes, JSONValue::array({2.5, nullptr})) << text;
            EXPECT_EQ(*answer["budget"], JSONValue::object({{"needed", nullptr}, {"limit", 1000}})) << text;
        }
    }
}

// Only a failed job runs again under its id (an upscale fetching the result it paid for): it is
// running with nothing of its end left, and then ends anew.
TEST(AIJobs, OnlyAFailedJobReopens) {
    AIJobs jobs;
    // Running comes last as the case that never ended: reopen() must leave such a job as it is.
    for (const AIJobs::Status status : {AIJobs::Status::failed, AIJobs::Status::done, AIJobs::Status::cancelled,
                                        AIJobs::Status::needsConfirmation, AIJobs::Status::running}) {
        SCOPED_TRACE(std::string(AIJobs::rawValue(status)));
        auto job = jobs.registerJob(AIJobs::Kind::upscale, std::nullopt, [] {});
        if (status != AIJobs::Status::running)
            job->end(status, "Ended.", mcpkit::JSONValue::object({{"pellam_job_id", "job-1"}}));
        job->reopen();
        const bool reopened = status == AIJobs::Status::failed;
        EXPECT_EQ(job->status, reopened ? AIJobs::Status::running : status);
        if (!reopened) continue;
        const auto shown = job->statusJSON();
        // Both parts of the earlier end must go, the message and the detail object, or a running
        // job would show the old failure.
        EXPECT_FALSE(shown["message"]);
        EXPECT_FALSE(shown["pellam_job_id"]);
        EXPECT_FALSE(job->finishedAt);
        job->end(AIJobs::Status::done, "Upscaled.");
        EXPECT_EQ(job->status, AIJobs::Status::done);
        EXPECT_EQ(*job->statusJSON().stringMember("message"), "Upscaled.");
    }
}

// Ended jobs stay readable until Orvik quits, however many ended after them and however long ago.
TEST(AIJobs, EndedJobsStayHoweverManyEndedAfterThem) {
    AIJobs::Clock::time_point now = AIJobs::Clock::now();
    AIJobs jobs([&] { return now; });
    auto running = jobs.registerJob(AIJobs::Kind::compress, std::nullopt, [] {});
    auto first = jobs.registerJob(AIJobs::Kind::exportVideo, std::nullopt, [] {});
    first->end(AIJobs::Status::failed, "No space left.");
    std::vector<std::shared_ptr<AIJobs::Job>> ended;
    for (std::size_t i = 0; i < 250; ++i) {
        ended.push_back(jobs.registerJob(AIJobs::Kind::transcript, std::nullopt, [] {}));
        ended.back()->end(AIJobs::Status::done);
    }
    // The registry reads now through the captured reference, so this ages the ended jobs by a week
    // before another job is registered.
    now += std::chrono::hours(24 * 7);
    auto later = jobs.registerJob(AIJobs::Kind::compress, std::nullopt, [] {});
    // These compare shared pointers: the registry must return the same object, not an equal copy.
    EXPECT_EQ(jobs.job(running->id), running);
    EXPECT_EQ(jobs.job(first->id), first);
    for (const auto& job : ended) EXPECT_EQ(jobs.job(job->id), job) << job->id;
    EXPECT_EQ(jobs.job(later->id), later);
    EXPECT_EQ(jobs.runningJobs(), (std::vector<std::shared_ptr<AIJobs::Job>>{running, later}));
}

}  // namespace
}  // namespace tavlen
