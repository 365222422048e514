/*
 * Drives a PlayerClock through a run of seeks, a play and a pause while two of its playheads are
 * watched. The one from whilePaused() follows precise and imprecise placements, the one from
 * atRest() only the precise ones, and both hold still while the clock plays. The change counters
 * run on through the whole table.
 */
#include "Tavlen/media/playback/PlayerClock.h"

#include "PlaybackTestQt.h"

#include <gtest/gtest.h>

using namespace tavlen;

TEST(PacedPlayhead, FollowsPlacementsAtItsPaceAndOnlyWhileNotPlaying) {
    playbacktest::ensureApplication();
    PlayerClock clock(0.05);
    clock.setItem(PreviewPlayer::Item{[](double) { return QImage(); }, 60, nullptr});
    clock.seek(2, true);
    PacedPlayhead& paused = clock.whilePaused();
    PacedPlayhead& rest = clock.atRest();
    EXPECT_EQ(&paused, &clock.whilePaused());
    EXPECT_EQ(paused.time(), 2.0);  // starts at the clock's time without a placement
    int pausedChanges = 0, restChanges = 0;
    QObject::connect(&paused, &PacedPlayhead::timeChanged, [&](double) { ++pausedChanges; });
    QObject::connect(&rest, &PacedPlayhead::timeChanged, [&](double) { ++restChanges; });

    struct Step {
        const char* what;
        std::function<void()> act;
        double paused, rest;
        int pausedChanges, restChanges;
    };
    // The steps build on one another, so their order matters: the repeated seek to 4 is silent
    // only because the step before it already went there.
    const Step steps[] = {
        {"imprecise placement", [&] { clock.seek(3, false); }, 3, 2, 1, 0},
        {"another imprecise one", [&] { clock.seek(3.5, false); }, 3.5, 2, 2, 0},
        {"precise placement", [&] { clock.seek(4, true); }, 4, 4, 3, 1},
        {"same time again notifies nobody", [&] { clock.seek(4, true); }, 4, 4, 3, 1},
        {"placements while playing are ignored", [&] { clock.play(); clock.seek(8, true); }, 4, 4, 3, 1},
        {"stopping takes the clock's time", [&] { clock.pause(); }, clock.time(), clock.time(), 4, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        // The table is filled before any step runs, so clock.time() in its last row is still 2.
        // This step has to read the clock again after act().
        if (std::string(s.what) == "stopping takes the clock's time") {
            EXPECT_EQ(paused.time(), clock.time());
            EXPECT_EQ(rest.time(), clock.time());
        } else {
            EXPECT_EQ(paused.time(), s.paused);
            EXPECT_EQ(rest.time(), s.rest);
        }
        EXPECT_EQ(pausedChanges, s.pausedChanges);
        EXPECT_EQ(restChanges, s.restChanges);
    }
}
