// The status of a running task: a clock that ticks once a second while the service processes,
// one plain title in every other phase.
#include "Tavlen/cloud/tasks/ui/CloudTaskPhaseView.h"
#include "Tavlen/tests/media/MediaTestApp.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavlen {
namespace {

using Clock = CloudJobProgress::Clock;

// A fixed instant instead of a reading of the system clock, so the elapsed times below are exact
// on each run.
const Clock::time_point kStart = Clock::time_point(std::chrono::seconds(1'800'000'000));

// Casting from floating-point seconds drops what is finer than the clock's own tick, so a value
// such as 61.9 keeps its fraction and the view has to deal with it.
Clock::time_point after(double seconds) {
    return kStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

TEST(CloudTaskPhaseView, TheProcessingClockTicksOnTheInjectedClock) {
    mediatest::app();
    Clock::time_point now = kStart;
    // The lambda reads now by reference, so assigning to now moves the view's time without any
    // waiting.
    CloudTaskPhaseView view(CloudJobProgress{CloudJobPhase::processing(), kStart, 180}, [&] { return now; });
    EXPECT_TRUE(view.isTicking());
    struct Case {
        double seconds;
        const char* shown;
    };
    // 61.9 s is cut to 1:01, not rounded to 1:02; 3725 s stays in minutes as 62:05 (62 * 60 + 5)
    // without an hours field; a clock 30 s before the start is held at 0:00.
    for (const Case& c : {Case{0, "Processing 0:00"}, Case{61.9, "Processing 1:01"}, Case{3725, "Processing 62:05"},
                          Case{-30, "Processing 0:00"}}) {
        now = after(c.seconds);
        // Called by hand in place of the timer, because the test never waits for a real second to
        // pass.
        view.tick();
        EXPECT_EQ(view.text().toStdString(), c.shown) << c.seconds << " s into processing (no typical-duration hint)";
    }
}

TEST(CloudTaskPhaseView, OtherPhasesShowTheirTitleAndDoNotTick) {
    mediatest::app();
    Clock::time_point now = after(75);
    struct Case {
        CloudJobPhase phase;
        const char* shown;
    };
    // A fraction is rounded, so 0.995 reads 100%, while the processing clock cuts. Without a
    // fraction or a position the title stands alone, with no zero in its place.
    for (const Case& c : {Case{CloudJobPhase::preparing(), "Preparing"}, Case{CloudJobPhase::uploading(0.42), "Uploading 42%"},
                          Case{CloudJobPhase::uploading(), "Uploading"}, Case{CloudJobPhase::queued(), "In queue"},
                          Case{CloudJobPhase::queued(3), "In queue (3)"},
                          Case{CloudJobPhase::downloading(0.995), "Downloading 100%"},
                          Case{CloudJobPhase::finishing(), "Finishing"}}) {
        // The start lies 75 s before now, so an elapsed time leaking into these phases would show
        // up as 1:15.
        CloudTaskPhaseView view(CloudJobProgress{c.phase, kStart, 180}, [&] { return now; });
        EXPECT_EQ(view.text().toStdString(), c.shown);
        EXPECT_FALSE(view.isTicking()) << c.shown;
    }
    // Moving into processing starts the clock; moving on stops it.
    CloudTaskPhaseView view(CloudJobProgress{CloudJobPhase::queued(2), kStart, {}}, [&] { return now; });
    // The new phase began at 14 s and now stands at 75 s, so 61 s have passed and the text reads
    // 1:01 straight after setProgress(), with no tick in between.
    view.setProgress(CloudJobProgress{CloudJobPhase::processing(), after(14), {}});
    EXPECT_TRUE(view.isTicking());
    EXPECT_EQ(view.text().toStdString(), "Processing 1:01");
    view.setProgress(CloudJobProgress{CloudJobPhase::downloading(0.5), after(75), {}});
    EXPECT_FALSE(view.isTicking());
    EXPECT_EQ(view.text().toStdString(), "Downloading 50%");
}

}  // namespace
}  // namespace tavlen
