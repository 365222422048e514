// The jobs' main-thread timer: it fires once, on a later turn of the event loop (never inside
// start), a restart replaces what was scheduled, and nothing fires once it is stopped or gone.
#include "Tavlen/ai/recording/AIRecordingTimer.h"

#include "Tavlen/tests/editor/QtTestApp.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

void pump() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(AIRecordingTimer, FiresOnceOnALaterTurnAndNeverAfterItsOwnerWentAway) {
    testing::app();
    int first = 0, second = 0;
    auto timer = AIRecordingTimer::onMainThread();
    timer->start(std::chrono::milliseconds(0), [&] { ++first; });
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(timer->isActive());
    timer->start(std::chrono::milliseconds(0), [&] { ++second; });  // replaces the first
    pump();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(timer->isActive());
    pump();
    EXPECT_EQ(second, 1);

    timer->start(std::chrono::milliseconds(0), [&] { ++second; });
    timer->stop();
    pump();
    EXPECT_EQ(second, 1);

    timer->start(std::chrono::milliseconds(0), [&] { ++second; });
    timer.reset();
    pump();
    EXPECT_EQ(second, 1);

    // A callback may end the timer that called it.
    auto owned = AIRecordingTimer::onMainThread();
    owned->start(std::chrono::milliseconds(0), [&] {
        ++first;
        owned->start(std::chrono::milliseconds(0), [&] { ++first; });
    });
    pump();
    EXPECT_EQ(first, 2);
}

}  // namespace
}  // namespace tavlen
