#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerView.h"

#include "PlaybackTestQt.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;

namespace {

// A stand-in for the composition's frame renderer: a 160x90 picture whose colour tells the time.
QImage frameAt(double seconds) {
    QImage img(160, 90, QImage::Format_ARGB32_Premultiplied);
    img.fill(seconds < 1 ? QColor(200, 40, 40) : QColor(40, 200, 40));
    return img;
}

}  // namespace

TEST(PlayerView, ShowsTheFrameAtThePlayersTimeFittedOnBlack) {
    playbacktest::ensureApplication();
    PreviewPlayer player;
    player.replaceCurrentItem(PreviewPlayer::Item{frameAt, 4, nullptr});
    std::unique_ptr<PlayerLayerView> view(PlayerViewRepresentable::makeView(&player));
    view->resize(400, 400);
    QImage shown = view->renderPicture();
    EXPECT_EQ(shown.pixelColor(200, 200), QColor(200, 40, 40));
    EXPECT_EQ(shown.pixelColor(200, 10), QColor(Qt::black));  // letterbox above a 16:9 picture
    player.seek(2);
    EXPECT_EQ(view->renderPicture().pixelColor(200, 200), QColor(40, 200, 40));

    PreviewPlayer empty;
    view->setPlayer(&empty);
    EXPECT_EQ(view->renderPicture().pixelColor(200, 200), QColor(Qt::black));
}

TEST(PlayerView, UpdatesTheLayerOnlyWithWhatChanged) {
    playbacktest::ensureApplication();
    PreviewPlayer first, second;
    first.replaceCurrentItem(PreviewPlayer::Item{frameAt, 4, nullptr});
    std::unique_ptr<PlayerLayerView> view(PlayerViewRepresentable::makeView(&first));
    view->resize(160, 90);
    FilterStackAttachment coordinator;
    EXPECT_FALSE(coordinator.enabled);

    PlayerViewRepresentable::updateView(*view, &first, FilterStack{}, coordinator);
    EXPECT_EQ(view->player(), &first);
    EXPECT_FALSE(view->filtersEnabled());

    // A look without colour: the red picture turns grey.
    const FilterStack grey({{FilterPreset::inkShadow, 1}});
    PlayerViewRepresentable::updateView(*view, &first, grey, coordinator);
    EXPECT_TRUE(view->filtersEnabled());
    const QColor full = view->renderPicture().pixelColor(80, 45);
    EXPECT_EQ(full.red(), full.green());
    EXPECT_EQ(full.green(), full.blue());

    // The same looks in the same order only take the new strengths.
    PlayerViewRepresentable::updateView(*view, &first, FilterStack({{FilterPreset::inkShadow, 0.2}}), coordinator);
    EXPECT_EQ(view->contentFilters(), (std::vector<FilterStack::Entry>{{FilterPreset::inkShadow, 0.2}}));
    const QColor weak = view->renderPicture().pixelColor(80, 45);
    EXPECT_GT(weak.red(), weak.green() + 100);

    PlayerViewRepresentable::updateView(*view, &second, FilterStack{}, coordinator);
    EXPECT_EQ(view->player(), &second);
    EXPECT_TRUE(view->contentFilters().empty());
    EXPECT_EQ(coordinator.attached, FilterStack{});
}

// What a benchmark reads as frames shown: each new picture the view paints once, whichever
// build's item it came from; repaints of the same picture and off-screen renders not at all.
TEST(PlayerView, CountsTheNewPicturesItPaints) {
    playbacktest::ensureApplication();
    // Like the frame queue, the source hands out the same shared picture for every paint of a frame.
    const QImage red = frameAt(0), green = frameAt(2);
    const auto shared = [&](double t) { return t < 1 ? red : green; };
    PreviewPlayer player;
    player.replaceCurrentItem(PreviewPlayer::Item{shared, 4, nullptr});
    std::unique_ptr<PlayerLayerView> view(PlayerViewRepresentable::makeView(&player));
    view->resize(160, 90);
    EXPECT_EQ(view->paintedPictures(), 0);
    view->grab();
    view->grab();
    EXPECT_EQ(view->paintedPictures(), 1);
    view->renderPicture();
    EXPECT_EQ(view->paintedPictures(), 1);
    player.seek(2);
    view->grab();
    EXPECT_EQ(view->paintedPictures(), 2);

    // A rebuilt preview's item: its pictures count on.
    const QImage blue = [] {
        QImage img(160, 90, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(40, 40, 200));
        return img;
    }();
    PreviewPlayer::Item rebuilt{[&](double) { return blue; }, 4, nullptr};
    rebuilt.generation = 1;
    player.replaceCurrentItem(std::move(rebuilt));
    view->grab();
    EXPECT_EQ(view->grab().toImage().pixelColor(80, 45), QColor(40, 40, 200));
    EXPECT_EQ(view->paintedPictures(), 3);
    view->resetPaintedPictures();
    EXPECT_EQ(view->paintedPictures(), 0);
}

TEST(PerfCounters, CountOnlyInBenchmarkAndSmokeRuns) {
    struct Case {
        std::vector<std::string> present;
        bool enabled;
    };
    const Case cases[] = {{{}, false}, {{"TAVLEN_SMOKE_SCRIPT"}, true}, {{"TAVLEN_BENCH_OUT"}, true}, {{"TAVLEN_OTHER"}, false}};
    for (const Case& c : cases) {
        const bool on = PerfCounters::decide([&](const char* name) {
            return std::find(c.present.begin(), c.present.end(), name) != c.present.end();
        });
        EXPECT_EQ(on, c.enabled);
    }
    // Neither variable is set in the test run: nothing is recorded.
    ASSERT_FALSE(PerfCounters::isEnabled());
    PerfCounters::count(PerfCounters::Event::clockTick);
    PerfCounters::countBody("FontPicker");
    EXPECT_EQ(PerfCounters::shared().events(PerfCounters::Event::clockTick), 0);
    EXPECT_EQ(PerfCounters::shared().views(PerfCounters::Kind::body, "FontPicker"), 0);
    PerfCounters::readStarted();
    EXPECT_EQ(PerfCounters::shared().readsInFlight(), 0);
    EXPECT_TRUE(PerfCounters::shared().snapshot().empty());

    // Reads in flight go up and down by one per read.
    PerfCounters store;
    store.addReadsInFlight(+1);
    store.addReadsInFlight(+1);
    store.addReadsInFlight(-1);
    EXPECT_EQ(store.readsInFlight(), 1);
}

// A running picture is looked at when its next frame is due, not every few milliseconds.
TEST(PlayerView, LooksAgainWhenTheNextFrameIsDue) {
    struct Case {
        double time, fps, rate;
        int ms;
    };
    const Case cases[] = {
        {0.0, 24, 1, 42},           // 41.7 ms away: one look for the frame
        {0.030, 24, 1, 12},         // 11.7 ms to the frame at 41.7 ms
        {1.0 / 24, 24, 1, 42},      // on a frame: the whole next frame
        {1.0 / 24 - 0.0004, 24, 1, 1},  // just before a frame
        {0.010, 30, 2, 12},         // twice as fast: 23.3 ms of item time in 11.7 ms
        {0.010, 0, 1, 7},           // no frame grid: sixtieths of a second
        {0.010, 30, 0, 100},        // not running: the longest look
        {0.0, 24, 0.2, 100},        // a fifth as fast: 208 ms away, looked at sooner
        {std::nan(""), 30, 1, 100},  //
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerLayerView::untilNextFrame(c.time, c.fps, c.rate), c.ms) << c.time << " " << c.fps << " " << c.rate;

    // Starting and jumping put the frames at a new phase: the next look comes at once.
    playbacktest::ensureApplication();
    PreviewPlayer player;
    player.replaceCurrentItem(PreviewPlayer::Item{frameAt, 4, nullptr});
    std::unique_ptr<PlayerLayerView> view(PlayerViewRepresentable::makeView(&player));
    player.play();
    EXPECT_EQ(view->lookInterval(), 1);
    player.seek(2);
    EXPECT_EQ(view->lookInterval(), 1);
    // A re-pin at the same rate (the clock following the sound) moves the phase as well.
    QElapsedTimer waited;
    waited.start();
    while (view->lookInterval() == 1 && waited.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    ASSERT_GT(view->lookInterval(), 1);
    player.setRate(1, 2.5, PreviewPlayer::hostSeconds());
    EXPECT_EQ(view->lookInterval(), 1);
    player.pause();
}
