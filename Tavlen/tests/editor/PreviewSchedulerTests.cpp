// The debounced rebuilds and a gesture's live builds: a live build starts at once, the
// requests made while it runs share one follow-up build, every finished live build newer
// than the picture is shown, and no build is shown after a newer one.
#include "Tavlen/editor/controller/PreviewScheduler.h"

#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace tavlen;

namespace {

// Builds that take a while, and the numbers of the builds installed, in order.
class SlowEngine final : public PreviewEngine {
public:
    Build build(const TimelineState&) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        Build b;
        b.hasAsset = true;
        return b;
    }
    void install(const TimelineState&, const Build& build) override { installed.push_back(build.number); }
    std::vector<std::uint64_t> installed;
};

TEST(PreviewScheduler, LiveBuildsFollowAGestureAndNeverGoBack) {
    tavlen::testing::ensureApplication();
    auto engine = std::make_shared<SlowEngine>();
    PreviewScheduler scheduler(engine, [] { return TimelineState{}; }, [] { return true; });
    int spinnerChanges = 0;
    QObject::connect(&scheduler, &PreviewScheduler::isRebuildingChanged, [&] { ++spinnerChanges; });

    // Five steps of a drag in quick succession: one build at once, one for the rest.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(scheduler.scheduleLive());
    EXPECT_EQ(scheduler.buildsStarted(), 1);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return scheduler.buildsInstalled() == 2; }));
    EXPECT_EQ(scheduler.buildsStarted(), 2);
    EXPECT_EQ(engine->installed, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(scheduler.installedBuild(), 2u);
    // Live builds are no rebuild requests: no spinner, no new generation.
    EXPECT_EQ(scheduler.generation(), 0u);
    EXPECT_EQ(spinnerChanges, 0);

    // The gesture ends with a rebuild while a live build still runs: both are shown, in order.
    scheduler.scheduleLive();
    EXPECT_TRUE(scheduler.schedule());
    EXPECT_TRUE(scheduler.isRebuilding());
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return !scheduler.isRebuilding(); }));
    EXPECT_EQ(engine->installed, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(scheduler.generation(), 1u);
}

}  // namespace
