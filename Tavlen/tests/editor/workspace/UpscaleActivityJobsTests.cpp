// A project's cloud upscales stop with its document: a new document, a shut-down and the
// project's end each hand the generation that ended to the job list installed in the activity.
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/QuietProject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace tavlen;

struct RecordedJobs final : UpscaleActivityJobs {
    std::vector<std::uint64_t> cancelled;
    void cancelJobs(std::uint64_t generation) override { cancelled.push_back(generation); }
    bool isListed(const platform::Uuid&) const override { return false; }
};

// Installs the recorder in the application's activity for one test and takes it out again.
class UpscaleActivityJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tavlen::testing::ensureApplication();
        saved_ = UpscaleActivity::shared().jobs();
        UpscaleActivity::shared().setJobs(&jobs_);
    }
    void TearDown() override { UpscaleActivity::shared().setJobs(saved_); }

    RecordedJobs jobs_;
    UpscaleActivityJobs* saved_ = nullptr;
};

TEST_F(UpscaleActivityJobsTest, EachEndedDocumentGenerationIsCancelledOnce) {
    auto project = tavlen::testing::quietProject();
    const std::uint64_t first = project->documentGeneration();
    EXPECT_TRUE(jobs_.cancelled.empty());

    project->startNewDocumentGeneration();
    const std::uint64_t second = project->documentGeneration();
    ASSERT_NE(second, first);
    EXPECT_EQ(jobs_.cancelled, std::vector<std::uint64_t>{first});

    // A new document replaces the current one.
    project->reset();
    const std::uint64_t third = project->documentGeneration();
    ASSERT_NE(third, second);
    EXPECT_EQ(jobs_.cancelled, (std::vector<std::uint64_t>{first, second}));

    project.reset();
    EXPECT_EQ(jobs_.cancelled, (std::vector<std::uint64_t>{first, second, third}));
}

TEST_F(UpscaleActivityJobsTest, TwoProjectsCancelOnlyTheirOwnGeneration) {
    auto a = tavlen::testing::quietProject();
    auto b = tavlen::testing::quietProject();
    const std::uint64_t generationA = a->documentGeneration(), generationB = b->documentGeneration();
    ASSERT_NE(generationA, generationB);
    b.reset();
    EXPECT_EQ(jobs_.cancelled, std::vector<std::uint64_t>{generationB});
    a.reset();
    EXPECT_EQ(jobs_.cancelled, (std::vector<std::uint64_t>{generationB, generationA}));
}

}  // namespace
