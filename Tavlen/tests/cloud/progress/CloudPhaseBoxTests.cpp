#include "Tavlen/cloud/progress/CloudPhaseBox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tavlen {
namespace {

// What the job's owner hears from a sequence of reported phases.
std::vector<CloudJobPhase> forwarded(const std::vector<CloudJobPhase>& reported) {
    CloudPhaseBox box;
    std::vector<CloudJobPhase> heard;
    for (const CloudJobPhase& phase : reported) box.forward(phase, [&](const CloudJobPhase& p) { heard.push_back(p); });
    return heard;
}

TEST(CloudPhaseBox, ForwardsEachDistinctPhaseOnceInOrder) {
    using P = CloudJobPhase;
    EXPECT_EQ(forwarded({P::preparing()}), (std::vector{P::preparing()}));
    EXPECT_EQ(forwarded({P::uploading(0.5), P::uploading(0.5)}), (std::vector{P::uploading(0.5)}));
    // Without a fraction after 50 % is another value, so it is forwarded again.
    EXPECT_EQ(forwarded({P::uploading(0.5), P::uploading()}), (std::vector{P::uploading(0.5), P::uploading()}));
    EXPECT_EQ(forwarded({P::queued(2), P::queued(2), P::processing(), P::processing(), P::queued(2)}),
              (std::vector{P::queued(2), P::processing(), P::queued(2)}));
}

TEST(CloudPhaseBox, StartsEmptyAndKeepsTheLastPhase) {
    CloudPhaseBox box;
    EXPECT_FALSE(box.last());
    EXPECT_TRUE(box.forward(CloudJobPhase::processing(), nullptr));
    EXPECT_FALSE(box.forward(CloudJobPhase::processing(), nullptr));
    EXPECT_EQ(box.last(), CloudJobPhase::processing());
}

// The callback runs after the lock is released: it may read the box and report again without
// waiting on itself.
TEST(CloudPhaseBox, CallbackRunsOutsideTheLock) {
    CloudPhaseBox box;
    std::vector<CloudJobPhase> heard;
    CloudPhaseBox::Callback callback = [&](const CloudJobPhase& phase) {
        heard.push_back(phase);
        EXPECT_EQ(box.last(), phase);
        if (phase == CloudJobPhase::downloading(1)) box.forward(CloudJobPhase::finishing(), callback);
    };
    box.forward(CloudJobPhase::downloading(1), callback);
    EXPECT_EQ(heard, (std::vector{CloudJobPhase::downloading(1), CloudJobPhase::finishing()}));
}

// Many background steps reporting the same phase at once: the owner hears it exactly once.
TEST(CloudPhaseBox, SamePhaseFromManyThreadsIsForwardedOnce) {
    CloudPhaseBox box;
    std::atomic<int> calls = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (!go) std::this_thread::yield();
            for (int n = 0; n < 1000; ++n) box.forward(CloudJobPhase::processing(), [&](const CloudJobPhase&) { ++calls; });
        });
    go = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tavlen
