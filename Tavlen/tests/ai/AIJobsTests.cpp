/*
 * Follows jobs in the registry from registration to removal. One test takes two jobs through ids,
 * status JSON and a stop for one project. The other hands the registry a clock it moves by hand,
 * so an ended job ages without waiting.
 */
#include "Tavlen/ai/AIJobs.h"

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
    // The callback's number, here 2, makes a job that is still running report itself as queued.
    EXPECT_EQ(*exportJob->statusJSON([](const std::string&) { return std::optional(2); }).stringMember("status"), "queued");

    EXPECT_EQ(jobs.cancelJobs("p2"), std::vector<std::string>{"export-1"});
    EXPECT_EQ(cancelled, 1);
    exportJob->end(AIJobs::Status::cancelled, "Stopped.", mcpkit::JSONValue::object({{"file", "a.mp4"}}));
    EXPECT_EQ(jobs.runningJobs().size(), 1u);
    const auto ended = exportJob->statusJSON();
    EXPECT_EQ(*ended.stringMember("message"), "Stopped.");
    EXPECT_EQ(*ended.stringMember("file"), "a.mp4");
    // The progress callback is still set, yet an ended job's status leaves the value out.
    EXPECT_FALSE(ended["progress"]);
}

TEST(AIJobs, EndedJobsAreDroppedAfterAWhile) {
    AIJobs::Clock::time_point now = AIJobs::Clock::now();
    AIJobs jobs([&] { return now; });
    auto first = jobs.registerJob(AIJobs::Kind::compress, std::nullopt, [] {});
    auto running = jobs.registerJob(AIJobs::Kind::compress, std::nullopt, [] {});
    first->end(AIJobs::Status::done);
    // Pins the end to the test's clock, so the job's age below is exactly keepEnded, which is
    // already enough to be dropped.
    first->finishedAt = now;
    now += AIJobs::keepEnded;
    jobs.registerJob(AIJobs::Kind::compress, std::nullopt, [] {});
    EXPECT_EQ(jobs.job(first->id), nullptr);
    EXPECT_EQ(jobs.job(running->id), running);
}

}  // namespace
}  // namespace tavlen
