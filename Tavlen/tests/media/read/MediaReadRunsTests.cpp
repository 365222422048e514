// Blocking media work handed to the media-read queues: one at a time where a queue allows one,
// in the order added, and the result back on the main thread.
#include "Tavlen/media/read/MediaRead.h"

#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tests/media/ThreadNice.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace tavlen {
namespace {

TEST(MediaReadRuns, TheNamedQueuesHaveTheirLimits) {
    struct Case {
        OperationQueue& queue;
        const char* name;
        int concurrent;
    };
    for (const Case& c : std::vector<Case>{{MediaRead::overview(), "Tavlen.MediaRead.overview", 2},
                                           {MediaRead::detail(), "Tavlen.MediaRead.detail", 2},
                                           {MediaRead::exportQueue(), "Tavlen.MediaRead.export", 1},
                                           {MediaRead::analysis(), "Tavlen.MediaRead.analysis", 2},
                                           {MediaRead::shots(), "Tavlen.MediaRead.shots", 1},
                                           {MediaRead::voice(), "Tavlen.MediaRead.voice", 1},
                                           {MediaRead::voiceFiles(), "Tavlen.MediaRead.voiceFiles", 1},
                                           {MediaRead::proxy(), "Tavlen.MediaRead.proxy", 1}}) {
        EXPECT_EQ(c.queue.name(), c.name);
        EXPECT_EQ(c.queue.maxConcurrent(), c.concurrent) << c.name;
    }
}

// The background reads of an import give the CPU to an export, playback and the main thread,
// and so do the threads they start (a decoder's); the export's own reads and the work a caller
// waits on keep the priority of the thread that queued them.
TEST(MediaReadRuns, TheBackgroundReadQueuesAndTheThreadsTheyStartYieldTheCpu) {
    const int normal = mediatest::niceOfCallingThread();
    struct Case {
        OperationQueue& queue;
        bool yields;
    };
    for (const Case& c : std::vector<Case>{{MediaRead::overview(), true},
                                           {MediaRead::shots(), true},
                                           {MediaRead::proxy(), true},
                                           {MediaRead::detail(), false},
                                           {MediaRead::exportQueue(), false},
                                           {MediaRead::analysis(), false},
                                           {MediaRead::voice(), false},
                                           {MediaRead::voiceFiles(), false}}) {
        auto nices = run(c.queue, [] {
                         int started = 0;
                         std::thread child([&] { started = mediatest::niceOfCallingThread(); });
                         child.join();
                         return std::pair{mediatest::niceOfCallingThread(), started};
                     }).get();
        const int expected = c.yields ? 19 : normal;
        EXPECT_EQ(nices.first, expected) << c.queue.name();
        EXPECT_EQ(nices.second, expected) << c.queue.name() << ": a thread its operation started";
    }
}

TEST(MediaReadRuns, RunsFromManyThreadsOnAOneAtATimeQueueNeverOverlapAndKeepTheirOrder) {
    OperationQueue queue("Tavlen.MediaRead.test", 1);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::mutex orderLock;
    std::vector<int> order;
    std::vector<std::future<int>> results;
    for (int i = 0; i < 8; ++i) {
        results.push_back(run(queue, [&, i] {
            if (inside.fetch_add(1) != 0) overlapped = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            {
                std::lock_guard lock(orderLock);
                order.push_back(i);
            }
            inside.fetch_sub(1);
            return i * 10;
        }));
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(results[i].get(), i * 10);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// Draining waits for the running operation, drops the queued ones (their captures let go of),
// and leaves a queue that runs what is added afterwards.
TEST(MediaReadRuns, DrainingWaitsForTheRunningOperationAndDropsTheQueuedOnes) {
    OperationQueue queue("Tavlen.MediaRead.test", 1);
    std::promise<void> started, release;
    std::shared_future<void> go = release.get_future().share();
    std::atomic<bool> firstDone{false}, queuedRan{false};
    queue.add([&, go] {
        started.set_value();
        go.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        firstDone = true;
    });
    auto held = std::make_shared<int>(0);
    queue.add([&, held] { queuedRan = true; });
    std::weak_ptr<int> capture = held;
    held.reset();
    started.get_future().wait();

    // The running operation ends once the queued one is dropped.
    std::thread releaser([&] {
        while (!capture.expired()) std::this_thread::yield();
        release.set_value();
    });
    queue.drain();
    releaser.join();
    EXPECT_TRUE(firstDone) << "drain returned before the running operation ended";
    EXPECT_FALSE(queuedRan);
    EXPECT_TRUE(capture.expired()) << "the dropped operation is still held";

    auto later = run(queue, [] { return 7; });
    ASSERT_EQ(later.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(later.get(), 7);
}

TEST(MediaReadRuns, ARunHandsItsResultBackOnTheMainThread) {
    mediatest::app();
    const auto mainThread = std::this_thread::get_id();
    std::thread::id workThread;
    std::optional<std::thread::id> doneThread;
    std::vector<int> seen;
    QEventLoop loop;
    runThen(
        MediaRead::proxy(), [&] { workThread = std::this_thread::get_id(); return 7; },
        [&](int value) { seen.push_back(value); });
    runThen(
        MediaRead::proxy(), [] {},
        [&] {
            doneThread = std::this_thread::get_id();
            loop.quit();
        });
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_NE(workThread, mainThread);
    ASSERT_TRUE(doneThread);
    EXPECT_EQ(*doneThread, mainThread);
    EXPECT_EQ(seen, std::vector<int>{7});
}

}  // namespace
}  // namespace tavlen
