// The canvases over the preview and the ticks of the clock: a paused playhead that moves
// repaints them; a playing clock leaves the repaints to the picture, which repaints once a
// frame and draws every layer at the time then.
#include "Tavlen/tests/editor/PaintCounter.h"
#include "Tavlen/tests/editor/canvas/CanvasFixture.h"

using namespace tavlen;
using namespace tavlen::testing;

namespace {

class CanvasTicks : public CanvasFixture {};

}  // namespace

TEST_F(CanvasTicks, APausedPlayheadRepaintsTheCanvasesAPlayingClockLeavesItToThePicture) {
    start([](TimelineState& s) { s.mainClips = {clipAt(0, 10)}; });
    host->show();
    PaintCounter paints(*host);
    const int shown = paints.settle();

    // Paused: every move of the playhead is drawn.
    ASSERT_FALSE(clock->isPlaying());
    clock->tick(1);
    const int paused = paints.settle();
    EXPECT_GT(paused, shown);
    clock->tick(2);
    EXPECT_GT(paints.settle(), paused);

    // Playing: ticks alone ask for nothing.
    clock->play();
    ASSERT_TRUE(clock->isPlaying());
    const int playing = paints.settle();
    for (double t : {2.05, 2.1, 2.15}) clock->tick(t);
    EXPECT_EQ(paints.settle(), playing);

    // Edits and selections still repaint while playing.
    project->selectClips({project->state().mainClips.front().id});
    EXPECT_GT(paints.settle(), playing);

    clock->pause();
    const int stopped = paints.settle();
    clock->tick(3);
    EXPECT_GT(paints.settle(), stopped);
}
