#include "Tavlen/media/playback/FramePacedRepaints.h"
#include "Tavlen/media/playback/PlayerView.h"

#include "PlaybackTestQt.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <memory>
#include <string>
#include <vector>

using namespace tavlen;

namespace {

QImage grey(double) {
    QImage img(64, 36, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::gray);
    return img;
}

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

}  // namespace

TEST(FramePacedRepaints, HoldsRedrawsForTheNextFrameOnlyWhilePacing) {
    playbacktest::ensureApplication();
    FramePacedRepaints paced;
    QObject line, label;
    std::vector<std::string> ran;

    // Not pacing (paused, no picture): at once.
    paced.request(&line, [&] { ran.push_back("line"); });
    EXPECT_EQ(ran, std::vector<std::string>{"line"});

    // Pacing: held until the frame; the owner's later redraw replaces its earlier one, owners
    // run in the order they first asked.
    ran.clear();
    paced.setPacing(true);
    paced.request(&line, [&] { ran.push_back("line 1"); });
    paced.request(&label, [&] { ran.push_back("label"); });
    paced.request(&line, [&] { ran.push_back("line 2"); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(paced.held(), 2u);
    paced.frameDue();
    EXPECT_EQ(ran, (std::vector<std::string>{"line 2", "label"}));
    EXPECT_EQ(paced.held(), 0u);

    // Without an owner there is nothing to replace or drop: at once.
    ran.clear();
    paced.request(nullptr, [&] { ran.push_back("ownerless"); });
    EXPECT_EQ(ran, std::vector<std::string>{"ownerless"});

    // An owner that is gone drops its redraw; stopping the pacing runs the rest at once.
    ran.clear();
    auto gone = std::make_unique<QObject>();
    paced.request(gone.get(), [&] { ran.push_back("gone"); });
    paced.request(&label, [&] { ran.push_back("label"); });
    gone.reset();
    paced.setPacing(false);
    EXPECT_EQ(ran, std::vector<std::string>{"label"});
    EXPECT_FALSE(paced.isPacing());
}

TEST(FramePacedRepaints, ARedrawWaitsNoLongerThanTheLongestHold) {
    playbacktest::ensureApplication();
    FramePacedRepaints paced;
    QObject owner;
    paced.setPacing(true);
    int ran = 0;
    QElapsedTimer held;
    held.start();
    paced.request(&owner, [&] { ++ran; });
    ASSERT_TRUE(waitFor([&] { return ran == 1; }, 2000));
    EXPECT_GE(held.elapsed(), FramePacedRepaints::kLongestHoldMs - 2);

    // A redraw that asks again while it runs waits for the next frame, not the same one.
    int again = 0;
    std::function<void()> redraw = [&] {
        if (++again == 1) paced.request(&owner, redraw);
    };
    paced.request(&owner, redraw);
    paced.frameDue();
    EXPECT_EQ(again, 1);
    EXPECT_EQ(paced.held(), 1u);
    paced.frameDue();
    EXPECT_EQ(again, 2);
}

TEST(FramePacedRepaints, APlayingPictureViewPacesItsPlayersRedraws) {
    playbacktest::ensureApplication();
    PreviewPlayer player;
    player.replaceCurrentItem(PreviewPlayer::Item{grey, 4, nullptr, 24});
    std::unique_ptr<PlayerLayerView> view(PlayerViewRepresentable::makeView(&player));
    EXPECT_FALSE(player.pacedRepaints().isPacing());
    player.play();
    EXPECT_TRUE(player.pacedRepaints().isPacing());

    // A redraw asked between frames runs when the view looks at the next one.
    QObject owner;
    int ran = 0;
    player.pacedRepaints().request(&owner, [&] { ++ran; });
    EXPECT_EQ(ran, 0);
    ASSERT_TRUE(waitFor([&] { return ran == 1; }, 1000));

    // Pausing runs what is held and stops the pacing; so does a view that goes away.
    player.pacedRepaints().request(&owner, [&] { ++ran; });
    player.pause();
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(player.pacedRepaints().isPacing());
    player.play();
    ASSERT_TRUE(player.pacedRepaints().isPacing());
    player.pacedRepaints().request(&owner, [&] { ++ran; });
    view.reset();
    EXPECT_EQ(ran, 3);
    EXPECT_FALSE(player.pacedRepaints().isPacing());
    player.pause();
}
