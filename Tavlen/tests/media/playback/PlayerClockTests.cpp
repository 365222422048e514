/*
 * Checks how PlayerClock keeps the playhead, the picture player and an audio engine together. Most
 * tests act on the clock, then compare what came out: the engine's calls as text in order, the
 * player's finished seeks, the placements and the notes. Engine position and uptime are set by
 * hand, so drift and note spacing need no real waiting. The event loop runs just where a test
 * needs it, for queued scrub seeks and for a picture that plays to its end.
 */
#include "Tavlen/media/playback/PlayerClock.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "PlaybackTestQt.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace tavlen;
using playbacktest::FakeEngine;

namespace {

// Records what the clock does to its surroundings. The lists keep growing through a test, so a
// test clears the ones whose earlier entries would blur its expectation.
class PlayerClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        playbacktest::ensureApplication();
        clock = std::make_unique<PlayerClock>(0.05);
        clock->setNoteWriter([this](const std::string& n) { notes.push_back(n); });
        clock->setUptime([this] { return uptime; });
        QObject::connect(&clock->player(), &PreviewPlayer::seeked, [this](double t) { playerSeeks.push_back(t); });
        QObject::connect(clock.get(), &PlayerClock::placed, [this](const PlayheadPlacement& p) { placements.push_back(p); });
        // The 60 s item has no real pictures, which is enough for tests of time, and it leaves
        // room for the seeks made here.
        clock->setItem(PreviewPlayer::Item{[](double) { return QImage(); }, 60, nullptr});
    }
    // The preview plays: the engine runs and the picture moves.
    void startPlaying() {
        clock->attachAudioSource(&engine);
        clock->play();
        // Attaching and starting make engine calls of their own; dropping them leaves the test
        // with the calls it causes itself.
        engine.calls.clear();
    }

    FakeEngine engine;
    // Declared after the engine and so destroyed before it, since the clock keeps a plain pointer
    // to an attached engine.
    std::unique_ptr<PlayerClock> clock;
    std::vector<std::string> notes;
    std::vector<double> playerSeeks;
    std::vector<PlayheadPlacement> placements;
    // Seconds, read by the clock through setUptime(). Time stands still for it until a test adds
    // to this.
    double uptime = 100;
};

}  // namespace

TEST_F(PlayerClockTest, ASeekClearsThePeekClampsAndPlacesThePlayhead) {
    std::vector<std::string> order;
    QObject::connect(clock.get(), &PlayerClock::peekTimeChanged, [&](std::optional<double> p) { order.push_back(p ? "peek" : "no peek"); });
    QObject::connect(clock.get(), &PlayerClock::timeChanged, [&](double) { order.push_back("time"); });
    clock->setPeekTime(3.0);
    order.clear();
    clock->seek(-2, true);
    // The peek has to go first: a listener told of the new time must not still find the old peek
    // shown.
    EXPECT_EQ(order, (std::vector<std::string>{"no peek", "time"}));
    EXPECT_EQ(clock->time(), 0);
    ASSERT_FALSE(placements.empty());
    EXPECT_EQ(placements.back(), (PlayheadPlacement{0, true}));
    // The player gets the clamped 0, not -2, and the peek at 3 leaves no finished seek in the
    // list.
    EXPECT_EQ(playerSeeks, (std::vector<double>{0}));
}

TEST_F(PlayerClockTest, ASeekWhilePlayingMovesTheEngineAndPinsThePicture) {
    startPlaying();
    clock->seek(4.25, true);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"seek " + std::to_string(4.25)}));
    // While playing, the picture is moved without a player seek, so seeked stays silent. It runs
    // on from 4.25 by itself, hence the tolerance on its time below.
    EXPECT_TRUE(playerSeeks.empty());
    EXPECT_FALSE(clock->pendingScrubTarget());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "播放中 seek → 4.250 s（引擎先跳，视频钉过去自己赶）");
    EXPECT_NEAR(clock->player().currentTime(), 4.25, 0.05);
}

TEST_F(PlayerClockTest, ScrubbingKeepsOneSeekInFlightAndSeeksTheNewestTargetLast) {
    playerSeeks.clear();
    clock->seek(1, false);
    clock->seek(2, false);
    clock->seek(3, false);
    // The seek to 1 is under way, 2 waited behind it and was replaced by 3. Once events run, 1
    // finishes and 3 follows; 2 never reaches the player.
    EXPECT_EQ(clock->pendingScrubTarget(), 3.0);
    playbacktest::drainEvents();
    EXPECT_EQ(playerSeeks, (std::vector<double>{1, 3}));
    EXPECT_FALSE(clock->isScrubSeeking());
}

// A peek at 9 moves the picture but leaves the playhead at 5, so playback has to start from 5 with
// or without an engine.
TEST_F(PlayerClockTest, TogglingPlaybackDuringAPeekStartsAtThePlayhead) {
    clock->seek(5, true);
    clock->setPeekTime(9.0);
    playerSeeks.clear();
    clock->togglePlayback();  // no engine: the picture goes back to the playhead first
    EXPECT_EQ(playerSeeks, (std::vector<double>{5}));
    EXPECT_TRUE(clock->isPlaying());
    clock->togglePlayback();
    EXPECT_FALSE(clock->isPlaying());

    clock->attachAudioSource(&engine);
    clock->setPeekTime(9.0);
    engine.calls.clear();
    clock->togglePlayback();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"play " + std::to_string(5.0)}));
    EXPECT_FALSE(clock->peekTime());
}

TEST_F(PlayerClockTest, RepinsOnlyAfterTwoObservationsInARowBeyond40Milliseconds) {
    startPlaying();
    engine.position = 10;
    struct Step {
        double video;
        int corrections;
    };
    // With the engine at 10, 10.05 is 50 ms off and counts once, then 10.0 starts the count over.
    // 10.04 is within the limit and does the same. 10.05 and 10.06 in a row give the first
    // correction, after which counting begins afresh: the first 9.9 changes nothing, the second
    // corrects again. Being behind counts like being ahead.
    const Step steps[] = {{10.05, 0}, {10.0, 0}, {10.05, 0}, {10.04, 0}, {10.05, 0}, {10.06, 1}, {9.9, 1}, {9.9, 2}};
    for (const Step& s : steps) {
        clock->checkDrift(s.video);
        EXPECT_EQ(clock->driftCorrections(), s.corrections) << s.video;
    }
    EXPECT_NEAR(clock->player().currentTime(), 10, 0.05);  // pinned to the engine
}

TEST_F(PlayerClockTest, WritesAtMostOneDriftNoteASecond) {
    startPlaying();
    engine.position = 10;
    for (int i = 0; i < 60; ++i) {  // 3 s of corrections, one every 0.05 s
        uptime += 0.05;
        // Two observations make one correction, so 60 rounds give 60. Notes can come at uptime
        // 100.05, 101.05 and 102.05 at the earliest, so three is the most that fit before 103.
        clock->checkDrift(11);
        clock->checkDrift(11);
    }
    EXPECT_EQ(clock->driftCorrections(), 60);
    EXPECT_LE(notes.size(), 3u);
    EXPECT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0], "视频对表：画面 11.000 s、引擎 10.000 s（差 1000 ms），重新钉到引擎");
}

TEST_F(PlayerClockTest, AFailedEngineRestartPausesWithANote) {
    clock->attachAudioSource(&engine);
    engine.failRestart = true;
    clock->play();
    EXPECT_FALSE(clock->isPlaying());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "音频引擎恢复失败，已暂停播放：no device");
    EXPECT_EQ(clock->audioSource(), &engine);  // kept: the next play tries again

    engine.failRestart = false;
    // A stopped engine makes play() restart it. This time that succeeds, so playback goes on and
    // the recovery note is the last one written.
    engine.stopped = true;
    clock->play();
    EXPECT_TRUE(clock->isPlaying());
    EXPECT_EQ(notes.back(), "音频引擎已恢复，重新对齐视频时钟");
}

TEST_F(PlayerClockTest, AttachingTheSameEngineAgainChangesNothing) {
    clock->attachAudioSource(&engine);
    engine.calls.clear();
    clock->attachAudioSource(&engine);
    EXPECT_TRUE(engine.calls.empty());
    // Detaching silences the engine before letting go of it; otherwise it would play on with no
    // clock to stop it.
    clock->detachAudioSource();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"pause"}));
    EXPECT_EQ(clock->audioSource(), nullptr);
}

TEST_F(PlayerClockTest, TheEngineFeedsTheTimeWhilePlaying) {
    startPlaying();
    engine.position = 7.5;
    // The engine's position reaches the playhead through this tick, called by hand here as no
    // events are run.
    clock->engineTick();
    EXPECT_DOUBLE_EQ(clock->time(), 7.5);
    clock->setPeekTime(2.0);
    engine.position = 8;
    clock->engineTick();
    EXPECT_DOUBLE_EQ(clock->time(), 7.5);  // a shown peek holds the playhead
}

TEST_F(PlayerClockTest, UnloadEmptiesThePlayerAndPlacesAtZero) {
    clock->attachAudioSource(&engine);
    clock->seek(3, true);
    engine.calls.clear();
    placements.clear();
    clock->unload();
    // The exact sequence is expected, including the second pause after the engine has gone back to
    // 0.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"pause", "seek " + std::to_string(0.0), "pause"}));
    EXPECT_FALSE(clock->hasVideo());
    EXPECT_FALSE(clock->player().hasItem());
    EXPECT_EQ(placements, (std::vector<PlayheadPlacement>{{0, true}}));
    clock->unload();
    EXPECT_FALSE(clock->hasVideo());

    playerSeeks.clear();
    clock->endPeek();  // nothing shown: nothing happens
    EXPECT_TRUE(playerSeeks.empty());
}

TEST(PlayerClockMute, AnEmptySmokeMuteVariableStillMutes) {
    playbacktest::ensureApplication();
    ::setenv("TAVLEN_SMOKE_MUTE", "", 1);
    PlayerClock muted(0.05);
    ::unsetenv("TAVLEN_SMOKE_MUTE");
    PlayerClock loud(0.05);
    // The variable counts at construction: this clock was made while it was set and stays mute
    // after it is removed.
    EXPECT_EQ(muted.player().volume(), 0.0f);
    EXPECT_EQ(loud.player().volume(), 1.0f);
}

TEST(PlayerClockLoad, LoadsAMovieAndPlacesAtZero) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    playbacktest::ensureApplication();
    PlayerClock clock(0.05);
    clock.seek(3, true);
    std::vector<PlayheadPlacement> placements;
    // Connected after the seek to 3, so the list holds just the placement made by load(). The seek
    // makes the return to 0 visible.
    QObject::connect(&clock, &PlayerClock::placed, [&](const PlayheadPlacement& p) { placements.push_back(p); });
    clock.load(mediatest::fixtures().h264Audio, false);
    EXPECT_TRUE(clock.hasVideo());
    EXPECT_EQ(clock.time(), 0);
    EXPECT_EQ(placements, (std::vector<PlayheadPlacement>{{0, true}}));
    EXPECT_FALSE(clock.isPlaying());
    const QImage frame = clock.player().currentFrame();
    EXPECT_EQ(frame.size(), QSize(320, 240));
    clock.unload();
    EXPECT_TRUE(clock.player().currentFrame().isNull());
}

// The picture ends on the host clock while the engine's timeline runs a render cycle behind it:
// the sound plays out its last cycle before it stops at the end, unless the person moves on first.
TEST_F(PlayerClockTest, AtThePicturesEndTheSoundStopsOnlyOnceItsEngineRenderedTheEnd) {
    struct Case {
        const char* name;
        double positionAtEnd;                                  // where the engine's timeline is then
        std::function<void(PlayerClock&, FakeEngine&)> after;  // what happens during the tail
        bool playsOnAtFirst;
        std::vector<std::string> calls;
    };
    // The picture stops at 0.4 s. An engine at 0.3947 still has sound to play and is left running;
    // one at 0.6 is stopped at once. In the first case 0.45 is not yet far enough past the end,
    // 0.5 is. A seek or a new play during the tail first finishes the stop, with its pause and
    // seek to 0.4, and then does its own work.
    const double end = 0.4;
    const std::vector<Case> cases = {
        {"one cycle behind, then the tail is rendered", end - 0.0053,
         [](PlayerClock& c, FakeEngine& e) {
             e.position = 0.45;
             c.engineTick();
             EXPECT_TRUE(e.playing);  // not yet past the cycles it may run ahead
             e.position = 0.5;
             c.engineTick();
         },
         true, {"pause", "seek 0.400000"}},
        {"already past the end", end + 0.2, [](PlayerClock&, FakeEngine&) {}, false, {"pause", "seek 0.400000"}},
        {"a seek during the tail", end - 0.0053, [](PlayerClock& c, FakeEngine&) { c.seek(0.1, true); }, true,
         {"pause", "seek 0.400000", "seek 0.100000"}},
        {"play again during the tail", end - 0.0053, [](PlayerClock& c, FakeEngine&) { c.togglePlayback(); }, true,
         {"pause", "seek 0.400000", "play 0.400000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pair for each case, the engine first so that it outlives the clock pointing to
        // it.
        FakeEngine sound;
        PlayerClock clock(0.05);
        clock.setItem(PreviewPlayer::Item{[](double) { return QImage(); }, end, nullptr});
        clock.attachAudioSource(&sound);
        clock.play();
        sound.position = c.positionAtEnd;
        sound.calls.clear();
        QElapsedTimer waited;
        waited.start();
        // The picture runs in real time and needs events to notice its end, when its rate falls to
        // 0. The 30 s limit keeps a picture that never ends from hanging the test; the assertion
        // after the loop then fails.
        while (clock.player().rate() > 0 && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(clock.player().rate() > 0);
        // The playhead rests on the item's end, not on the engine's 0.3947 or 0.6.
        EXPECT_DOUBLE_EQ(clock.time(), end);
        EXPECT_EQ(sound.playing, c.playsOnAtFirst);
        c.after(clock, sound);
        EXPECT_EQ(sound.calls, c.calls);
        clock.engineTick();
        EXPECT_EQ(sound.calls, c.calls);  // stopped once, and nothing more
    }
}
