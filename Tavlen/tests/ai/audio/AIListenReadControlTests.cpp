/*
 * Checks that a background read answers its waiter exactly once, whether a value, a time-out or a
 * late failure comes first. Each test arms the deadline, then hands `run` a body for the shared
 * analysis queue and a callback, and turns the event loop until the callback has stored an
 * outcome. An outcome holds either a reading or an `AIToolError`. The queue is shared, so a test
 * that blocks it must let it go again.
 */
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/ai/audio/AIListenReadControl.h"
#include "Tavlen/media/read/MediaRead.h"

#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace tavlen {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the event loop until `ready` or 10 s.
template <typename Ready>
void spinUntil(Ready ready) {
    testing::eventLoop();
    const auto limit = Clock::now() + 10s;
    while (!ready() && Clock::now() < limit) tavlen::testing::turnEvents(10);
}

// A reading becomes a text that differs from the expected error, so a comparison fails with a
// clear message instead of a bad variant access.
std::string errorOf(const AIListenReadControl::Outcome& o) {
    const auto* e = std::get_if<AIToolError>(&o);
    return e ? e->message() : std::string("(a reading)");
}

TEST(AIListenReadControl, APastDeadlineNeverQueuesTheBody) {
    testing::eventLoop();
    auto control = AIListenReadControl::make();
    control->armTimeout(Clock::now() - 1s);
    // Atomic because the body would run on an analysis thread while the test reads the flag on its
    // own.
    std::atomic<bool> ran{false};
    int answers = 0;
    std::optional<AIListenReadControl::Outcome> got;
    control->run([&](const AIListenReadControl&) {
        ran = true;
        return AIListenAudioWindow::Reading{};
    }, [&](AIListenReadControl::Outcome o) { ++answers; got = std::move(o); });
    spinUntil([&] { return got.has_value(); });
    ASSERT_TRUE(got);
    EXPECT_EQ(errorOf(*got), AIListenReadControl::timedOutText);
    // Another turn of the loop gives a second, unwanted answer the chance to arrive before the
    // count is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_EQ(answers, 1);
}

TEST(AIListenReadControl, ABusyQueueDoesNotHoldTheWaiterPastTheDeadline) {
    // Both analysis threads are held until the test lets them go.
    std::promise<void> release;
    // Several jobs wait on the same gate, each with its own copy, which a plain future does not
    // allow.
    std::shared_future<void> gate = release.get_future().share();
    // One blocked job for each slot leaves none free, so the body given to `run` has to wait in
    // the queue.
    for (int i = 0; i < MediaRead::analysis().maxConcurrent(); ++i) MediaRead::analysis().add([gate] { gate.wait(); });
    testing::eventLoop();
    auto control = AIListenReadControl::make();
    control->armTimeout(Clock::now() + 100ms);
    std::atomic<bool> ran{false};
    std::optional<AIListenReadControl::Outcome> got;
    int answers = 0;
    control->run([&](const AIListenReadControl&) {
        ran = true;
        return AIListenAudioWindow::Reading{};
    }, [&](AIListenReadControl::Outcome o) { ++answers; got = std::move(o); });
    spinUntil([&] { return got.has_value(); });
    ASSERT_TRUE(got) << "answered while the queue was still busy";
    EXPECT_EQ(errorOf(*got), AIListenReadControl::timedOutText);
    // The gate opens only after the answer was checked, which proves that the time-out did not
    // need a free slot.
    release.set_value();
    // The queued operation sees the failure and does nothing when its turn comes.
    std::promise<void> after;
    MediaRead::analysis().add([&] { after.set_value(); });
    MediaRead::analysis().add([] {});
    after.get_future().wait();
    // With more than one slot, the `after` job can finish while an earlier one is still running,
    // so a short pause precedes the look at `ran`.
    std::this_thread::sleep_for(50ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_EQ(answers, 1);
}

TEST(AIListenReadControl, ATimeOutWhileTheBodyRunsAnswersOnceAfterIt) {
    testing::eventLoop();
    auto control = AIListenReadControl::make();
    control->armTimeout(Clock::now() + 50ms);
    std::optional<AIListenReadControl::Outcome> got;
    int answers = 0;
    bool sawFailure = false;
    // The body would last up to 400 × 5 ms = 2 s, but stops at the first check after the 50 ms
    // deadline. It still returns a reading, which must not replace the time-out.
    control->run([&](const AIListenReadControl& self) {
        // A decode that checks the control between its blocks.
        for (int i = 0; i < 400 && !self.failure(); ++i) std::this_thread::sleep_for(5ms);
        sawFailure = self.failure().has_value();
        return AIListenAudioWindow::Reading{};
    }, [&](AIListenReadControl::Outcome o) { ++answers; got = std::move(o); });
    spinUntil([&] { return got.has_value(); });
    ASSERT_TRUE(got);
    EXPECT_TRUE(sawFailure);
    EXPECT_EQ(errorOf(*got), AIListenReadControl::timedOutText) << "the value made after the time-out is dropped";
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1);
}

TEST(AIListenReadControl, AValueThenLateFailuresChangeNothing) {
    testing::eventLoop();
    auto control = AIListenReadControl::make();
    control->armTimeout(Clock::now() + 200ms);
    std::optional<AIListenReadControl::Outcome> got;
    control->run([](const AIListenReadControl&) {
        AIListenAudioWindow::Reading r;
        r.from = 1;
        return r;
    }, [&](AIListenReadControl::Outcome o) { got = std::move(o); });
    spinUntil([&] { return got.has_value(); });
    ASSERT_TRUE(got && std::holds_alternative<AIListenAudioWindow::Reading>(*got));
    // The value has already been delivered here, so neither this nor the failure that follows may
    // alter the result.
    control->markFinished();
    control->fail(AIToolError("late"));
    // Waiting 250 ms passes the 200 ms deadline armed at the start, so a timer still active would
    // have fired by now.
    std::this_thread::sleep_for(250ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(control->failure()) << "neither the late failure nor the time-out is recorded";
}

}  // namespace
}  // namespace tavlen
