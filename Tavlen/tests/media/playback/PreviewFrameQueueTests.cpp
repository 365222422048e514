// The preview's frames made ahead on the worker, and the count of frames shown and skipped
// while playing.
#include "Tavlen/media/playback/PreviewFrameQueue.h"

#include "PlaybackTestQt.h"
#include "platform/media/FrameRenderer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

using namespace tavlen;

namespace {

// Black frames of the asked size, quickly; counts the renderers made.
PreviewFrameQueue::RendererMaker blackFrames(std::atomic<int>& made) {
    return [&made](QSize size) {
        ++made;
        platform::media::FrameRendererOptions o;
        o.outputSize = size.isEmpty() ? QSize(16, 9) : size;
        return std::make_unique<platform::media::FrameRenderer>(nullptr, nullptr, o);
    };
}

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(1);
    }
    return true;
}

TEST(PreviewFrameQueue, CountsFramesShownAndSkippedOnlyWhilePlaying) {
    playbacktest::ensureApplication();
    std::atomic<int> made{0};
    PreviewFrameQueue queue(blackFrames(made), 30, 10);
    EXPECT_EQ(queue.indexOf(0), 0);
    EXPECT_EQ(queue.indexOf(1.0 / 30), 1);
    EXPECT_EQ(queue.indexOf(1000), 299);  // the last frame that starts before the end
    EXPECT_EQ(queue.indexOf(-3), 0);

    queue.setPlaying(true);
    queue.frameAt(0);
    ASSERT_TRUE(waitFor([&] { return queue.rendered() >= PreviewFrameQueue::kAheadWhilePlaying; }));
    EXPECT_FALSE(queue.frameAt(0).isNull());
    // Frames 0 to 3 are made by now: 0, 1 and 3 shown, 2 skipped, the second 3 no new frame.
    static_assert(PreviewFrameQueue::kAheadWhilePlaying >= 4);
    for (int i : {1, 3, 3}) EXPECT_FALSE(queue.frameAt(i / 30.0 + 0.001).isNull());
    EXPECT_EQ(queue.counts(), (PreviewFrameQueue::Counts{3, 1}));

    queue.setPlaying(false);
    queue.frameAt(6 / 30.0);
    EXPECT_EQ(queue.counts(), (PreviewFrameQueue::Counts{3, 1}));
    queue.resetCounts();
    EXPECT_EQ(queue.counts(), (PreviewFrameQueue::Counts{}));
}

TEST(PreviewFrameQueue, ALateFrameIsAnsweredWithTheNewestBeforeItAndAnnouncedWhenReady) {
    playbacktest::ensureApplication();
    std::atomic<int> made{0};
    PreviewFrameQueue queue(blackFrames(made), 30, 10);
    queue.setOutputSize(QSize(64, 36));
    queue.frameAt(0);
    // Paused: the frame asked for and the next few.
    ASSERT_TRUE(waitFor([&] { return queue.rendered() >= PreviewFrameQueue::kAheadWhilePaused; }));
    ASSERT_TRUE(waitFor([&] { return queue.frameAt(0).size() == QSize(64, 36); }));
    QCoreApplication::processEvents();  // the announcement of the first frame
    int announced = 0;
    QObject::connect(&queue, &PreviewFrameQueue::frameReady, [&] { ++announced; });
    // A jump far ahead: the newest frame before it answers until the new one is made.
    const QImage meanwhile = queue.frameAt(7.5);
    EXPECT_FALSE(meanwhile.isNull());
    ASSERT_TRUE(waitFor([&] { return announced > 0; })) << queue.rendered();
    EXPECT_FALSE(queue.frameAt(7.5).isNull());
    EXPECT_EQ(announced, 1);  // found at once now: nothing more to announce

    // Another size makes a new renderer; losing every view keeps the size frames were made at.
    const int before = made;
    queue.setOutputSize(QSize(32, 18));
    queue.frameAt(7.5);
    ASSERT_TRUE(waitFor([&] { return queue.frameAt(7.5).size() == QSize(32, 18); }));
    EXPECT_EQ(made, before + 1);
    queue.setOutputSize({});
    QThread::msleep(30);
    EXPECT_EQ(queue.frameAt(7.5).size(), QSize(32, 18));
}

// New looks re-grade the frame on screen and announce it, though nothing asks for a frame
// again: a paused picture takes a look added at the playhead without a seek or a paint.
TEST(PreviewFrameQueue, NewLooksAnnounceTheRegradedFrameOnScreenUnasked) {
    playbacktest::ensureApplication();
    std::atomic<int> made{0};
    PreviewFrameQueue queue(blackFrames(made), 30, 10);
    queue.setOutputSize(QSize(32, 18));
    queue.frameAt(2);
    ASSERT_TRUE(waitFor([&] { return queue.rendered() >= PreviewFrameQueue::kAheadWhilePaused; }));
    ASSERT_TRUE(waitFor([&] { return !queue.frameAt(2).isNull(); }));
    QCoreApplication::processEvents();
    int announced = 0;
    QObject::connect(&queue, &PreviewFrameQueue::frameReady, [&] { ++announced; });
    const std::int64_t graded = queue.graded();
    FilterClip look;
    look.preset = FilterPreset::inkShadow;
    look.timelineStart = 1.5;
    look.duration = 1;
    queue.setLooks(std::make_shared<const std::vector<FilterClip>>(std::vector<FilterClip>{look}));
    ASSERT_TRUE(waitFor([&] { return announced > 0; })) << "the regraded frame on screen is never announced";
    EXPECT_GT(queue.graded(), graded);
}

}  // namespace
