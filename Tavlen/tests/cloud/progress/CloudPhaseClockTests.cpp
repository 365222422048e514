#include "Tavlen/cloud/progress/CloudPhaseClock.h"
#include "Tavlen/tests/media/MediaTestApp.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <chrono>

namespace tavlen {
namespace {

using Clock = CloudPhaseClock::Clock;

// A clock on a hand-moved time: the text follows the time at each tick, and listeners hear only
// of real changes.
class CloudPhaseClockTest : public ::testing::Test {
protected:
    QApplication& application = mediatest::app();
    Clock::time_point start = Clock::time_point(std::chrono::seconds(1'800'000'000));
    Clock::time_point now = start;
    CloudPhaseClock::Now fake = [this] { return now; };
};

TEST_F(CloudPhaseClockTest, ShowsThePrefixAndTheLabelOfEachTick) {
    CloudPhaseClock clock({CloudJobPhase::processing(), start, 180}, "Upscaling · ", nullptr, fake);
    EXPECT_TRUE(clock.isTicking());
    EXPECT_EQ(CloudPhaseClock::intervalMilliseconds, 1000);
    EXPECT_EQ(clock.text().toStdString(), "Upscaling · processing 0:00 \u00B7 usually about 3 min");

    QSignalSpy changed(&clock, &CloudPhaseClock::textChanged);
    now = start + std::chrono::milliseconds(125'400);
    clock.tick();
    EXPECT_EQ(clock.text().toStdString(), "Upscaling · processing 2:05 \u00B7 usually about 3 min");
    EXPECT_EQ(clock.label(now), "processing 2:05 \u00B7 usually about 3 min");
    // Another tick within the same second shows the same text and tells no one.
    now += std::chrono::milliseconds(300);
    clock.tick();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(CloudPhaseClockTest, FollowsTheOwnersMoves) {
    CloudPhaseClock clock({CloudJobPhase::uploading(0.3), start, std::nullopt}, "", nullptr, fake);
    EXPECT_EQ(clock.text().toStdString(), "uploading 30%");
    QSignalSpy changed(&clock, &CloudPhaseClock::textChanged);
    clock.setProgress(clock.progress().moving(CloudJobPhase::queued(2), now));
    EXPECT_EQ(clock.text().toStdString(), "in queue (2)");
    clock.setProgress(clock.progress());
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace tavlen
