#include "platform/capture/SampleQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace platform::capture {

TEST(SampleQueue, SyncWaitsForEverythingQueuedBeforeIt) {
    SampleQueue queue("com.tavlen.screenrecording.samples");
    std::vector<int> order;
    for (int i = 0; i < 100; ++i) queue.async([&order, i] { order.push_back(i); });
    queue.sync([&] { order.push_back(100); });
    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    bool onWorker = false;
    queue.sync([&] { onWorker = queue.isCurrent(); });
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SampleQueue, DestructionRunsWhatWasQueued) {
    std::atomic<int> ran{0};
    {
        SampleQueue queue("capture test");
        for (int i = 0; i < 50; ++i) queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

}  // namespace platform::capture
