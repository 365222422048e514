#include "Tavlen/ai/bridge/AIJobs.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

TEST(AIJobs, IdsStatusAndStop) {
    AIJobs jobs;
    AICallContext context;
    context.projectID = "p2";
    context.stopProjectID = "p2";
    int cancelled = 0;
    auto exportJob = jobs.registerJob(AIJobs::Kind::exportVideo, context, [&] { ++cancelled; });
    auto other = jobs.registerJob(AIJobs::Kind::transcript, std::nullopt, [&] { ++cancelled; });
    EXPECT_EQ(exportJob->id, "export-1");
    EXPECT_EQ(other->id, "transcript-2");
    exportJob->progress = [] { return 0.456; };
    const auto status = exportJob->statusJSON();
    EXPECT_EQ(*status.stringMember("status"), "running");
    EXPECT_EQ(status["progress"]->doubleValue(), 0.46);
    EXPECT_EQ(*status.stringMember("project"), "p2");
    EXPECT_EQ(*exportJob->statusJSON([](const std::string&) { return std::optional(2); }).stringMember("status"), "queued");

    EXPECT_EQ(jobs.cancelJobs("p2"), std::vector<std::string>{"export-1"});
    EXPECT_EQ(cancelled, 1);
    exportJob->end(AIJobs::Status::cancelled, "Stopped.", mcpkit::JSONValue::object({{"file", "a.mp4"}}));
    EXPECT_EQ(jobs.runningJobs().size(), 1u);
    const auto ended = exportJob->statusJSON();
    EXPECT_EQ(*ended.stringMember("message"), "Stopped.");
    EXPECT_EQ(*ended.stringMember("file"), "a.mp4");
    EXPECT_FALSE(ended["progress"]);
}

// Only a failed job runs again under its id (an upscale fetching the result it paid for): it is
// running with nothing of its end left, and then ends anew.
TEST(AIJobs, OnlyAFailedJobReopens) {
    AIJobs jobs;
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
        EXPECT_FALSE(shown["message"]);
        EXPECT_FALSE(shown["pellam_job_id"]);
        EXPECT_FALSE(job->finishedAt);
        job->end(AIJobs::Status::done, "Upscaled.");
        EXPECT_EQ(job->status, AIJobs::Status::done);
        EXPECT_EQ(*job->statusJSON().stringMember("message"), "Upscaled.");
    }
}

// Ended jobs are kept however long ago they ended; only their number is bounded, and the job
// that ended first goes first, whenever it started.
TEST(AIJobs, EndedJobsStayUntilTheBoundDropsTheOneThatEndedFirst) {
    AIJobs::Clock::time_point now = AIJobs::Clock::now();
    AIJobs jobs([&] { return now; });
    auto running = jobs.registerJob(AIJobs::Kind::compress, std::nullopt, [] {});
    auto endsLast = jobs.registerJob(AIJobs::Kind::exportVideo, std::nullopt, [] {});
    std::vector<std::shared_ptr<AIJobs::Job>> ended;
    for (std::size_t i = 0; i < AIJobs::keepEnded; ++i) {
        ended.push_back(jobs.registerJob(AIJobs::Kind::transcript, std::nullopt, [] {}));
        ended.back()->end(AIJobs::Status::done);
    }
    endsLast->end(AIJobs::Status::failed, "No space left.");
    now += std::chrono::hours(24 * 7);
    auto later = jobs.registerJob(AIJobs::Kind::compress, std::nullopt, [] {});
    EXPECT_EQ(jobs.job(running->id), running);
    EXPECT_EQ(jobs.job(endsLast->id), endsLast) << "dropped although it ended last";
    EXPECT_EQ(jobs.job(ended.front()->id), nullptr);
    EXPECT_TRUE(jobs.wasDropped(ended.front()->id));
    EXPECT_EQ(jobs.job(ended[1]->id), ended[1]);
    EXPECT_EQ(jobs.job(later->id), later);
    for (const std::string& id : std::vector<std::string>{"transcript-99999", "export-3", "transcript-03", "nothing", running->id})
        EXPECT_FALSE(jobs.wasDropped(id)) << id;
}

}  // namespace
}  // namespace tavlen
