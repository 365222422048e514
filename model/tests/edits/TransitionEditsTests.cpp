/*
 * Checks where a transition from the library lands and how transitions are stored, copied to all
 * seams and cleared. A seam is a pair of neighbouring main-track clips, and its transition is kept
 * on the outgoing clip as a kind and a length. transitionTarget only picks the seam; setTransition
 * writes directly, while the apply functions return an optional change that the caller must test
 * and then run on the state. Clearing leaves the stored lengths in place, so a length alone
 * doesn't mean there is a transition.
 */
#include "model/edits/TransitionEdits.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;
using namespace tavlen::testing;
using Kind = TransitionLibraryTarget::Kind;

namespace {

// Three main-track clips ending at 4 s, 8 s and 12 s, touching.
TimelineState threeClips() {
    TimelineState s;
    s.mainClips = {makeClip(0, 4), makeClip(4, 4), makeClip(8, 4)};
    return s;
}

}  // namespace

// The cases show the order of choice: a selected seam wins, then a single selected main clip that
// has a successor, then the seam nearest to the given time. With seams at 4 and 8, time 6 is 2 s
// from both and the earlier one is taken. Fewer than two clips or several selected clips give no
// seam.
TEST(TransitionEdits, WhereALibraryTransitionLands) {
    struct Case {
        const char* what;
        // Runs on a fresh timeline for each case and takes the ids from it, since clips built
        // elsewhere would have other ids.
        std::function<void(TimelineState&, EditSelection&)> arrange;
        double at;
        Kind kind;
        int outgoing;  // index of the seam's outgoing clip, for a seam
    } cases[] = {
        {"one clip", [](TimelineState& s, EditSelection&) { s.mainClips.resize(1); }, 4, Kind::noSeam, -1},
        {"two overlay clips selected",
         [](TimelineState& s, EditSelection& sel) {
             // These clips sit on an overlay lane, yet selecting both stops the drop, although the
             // main track has seams to offer.
             const EditClip a = makeClip(0, 2), b = makeClip(3, 2);
             s.overlayTracks = {laneOf({a, b})};
             sel.clipIDs = {a.id, b.id};
         },
         4, Kind::multipleSelection, -1},
        {"nearest seam, tie to the earlier", [](TimelineState&, EditSelection&) {}, 6, Kind::seam, 0},
        {"nearest seam", [](TimelineState&, EditSelection&) {}, 7.5, Kind::seam, 1},
        {"far past the end still finds the last seam", [](TimelineState&, EditSelection&) {}, 100, Kind::seam, 1},
        {"selected seam", [](TimelineState& s, EditSelection& sel) { sel.transitionSeamID = s.mainClips[1].id; }, 0,
         Kind::seam, 1},
        {"selected seam after the last clip is ignored",
         [](TimelineState& s, EditSelection& sel) { sel.transitionSeamID = s.mainClips[2].id; }, 0, Kind::seam, 0},
        {"one selected main clip", [](TimelineState& s, EditSelection& sel) { sel.clipIDs = {s.mainClips[1].id}; }, 0,
         Kind::seam, 1},
        {"selected last clip falls to the nearest seam",
         [](TimelineState& s, EditSelection& sel) { sel.clipIDs = {s.mainClips[2].id}; }, 7.9, Kind::seam, 1},
        {"a gap at the nearest seam", [](TimelineState& s, EditSelection&) { s.mainClips.edit(1).timelineStart = 4.5; }, 4,
         Kind::notAdjacent, -1},
        {"touching within 0.02 s", [](TimelineState& s, EditSelection&) { s.mainClips.edit(1).timelineStart = 4.019; }, 4,
         Kind::seam, 0},
        {"exactly 0.02 s apart still touches", [](TimelineState& s, EditSelection&) { s.mainClips.edit(1).timelineStart = 4.02; },
         4, Kind::seam, 0},
        {"a hair over 0.02 s apart is a gap",
         [](TimelineState& s, EditSelection&) { s.mainClips.edit(1).timelineStart = 4.0201; }, 4, Kind::notAdjacent, -1},
        {"overlapping clips", [](TimelineState& s, EditSelection&) { s.mainClips.edit(1).timelineStart = 3.5; }, 4,
         Kind::seam, 0},
    };
    for (const Case& c : cases) {
        // Three touching clips give the seams at 4 and 8 that the times in the table refer to.
        TimelineState s = threeClips();
        EditSelection sel;
        c.arrange(s, sel);
        SCOPED_TRACE(c.what);
        const TransitionLibraryTarget t = TransitionEdits::transitionTarget(s, sel, c.at);
        EXPECT_EQ(t.kind, c.kind);
        // The seam holds whole clips, compared with the state after the case's changes. For the
        // other kinds the index is -1 and must not be used.
        if (c.kind == Kind::seam) {
            ASSERT_TRUE(t.seam);
            EXPECT_EQ(t.seam->outgoing, s.mainClips[c.outgoing]);
            EXPECT_EQ(t.seam->incoming, s.mainClips[c.outgoing + 1]);
        }
    }
}

// A length is limited to 0.1 to 3 s: 0.05 becomes 0.1 and 7 becomes 3. With the keep flag the
// given length is ignored, so the 0.8 stored before stays although 7 was passed; the kind is
// written either way.
TEST(TransitionEdits, DurationLimitsAndTheKeepFlag) {
    struct Case {
        double given;
        bool keep;
        double stored;
    } cases[] = {{0.05, false, 0.1}, {7, false, 3}, {1.5, false, 1.5}, {0.1, false, 0.1}, {7, true, 0.8}};
    for (const Case& c : cases) {
        TimelineState s = threeClips();
        s.mainClips.edit(0).transitionDuration = 0.8;
        TransitionEdits::setTransition(s, ClipTransition::wipeLeft, c.given, s.mainClips[0].id, c.keep);
        EXPECT_EQ(s.mainClips[0].transitionAfter, ClipTransition::wipeLeft);
        EXPECT_DOUBLE_EQ(s.mainClips[0].transitionDuration, c.stored);
    }
    // The limit is two comparisons and nothing more: a length that is neither at or below the
    // least nor above the most passes as it is, a NaN too.
    const std::pair<double, double> limits[] = {{-1, 0.1}, {0.1, 0.1}, {0.1000001, 0.1000001}, {3, 3},
                                                {3.0000001, 3}, {-INFINITY, 0.1}, {INFINITY, 3}};
    // EXPECT_EQ and not EXPECT_DOUBLE_EQ, because a value inside the limits must come back exactly
    // as given.
    for (auto [given, stored] : limits) EXPECT_EQ(TransitionEdits::clampedDuration(given), stored) << given;
    // NaN is not equal to itself, so it can't be a row of the table above.
    EXPECT_TRUE(std::isnan(TransitionEdits::clampedDuration(std::nan(""))));
}

// Whether the seam already has a transition decides the length, not the stored number. The first
// clip has a cross fade, so only the kind changes and 1.2 stays; the second has a stored 2.0 but
// no kind, so it counts as new and gets 0.5.
TEST(TransitionEdits, DroppingKeepsAnExistingLengthAndGivesANewOneHalfASecond) {
    TimelineState s = threeClips();
    s.mainClips.edit(0).transitionAfter = ClipTransition::crossFade;
    s.mainClips.edit(0).transitionDuration = 1.2;
    s.mainClips.edit(1).transitionDuration = 2.0;  // stored, but no transition
    (*TransitionEdits::applyTransition(s, ClipTransition::pushLeft, s.mainClips[0].id))(s);
    (*TransitionEdits::applyTransition(s, ClipTransition::pushLeft, s.mainClips[1].id))(s);
    EXPECT_EQ(s.mainClips[0].transitionAfter, ClipTransition::pushLeft);
    EXPECT_DOUBLE_EQ(s.mainClips[0].transitionDuration, 1.2);
    EXPECT_DOUBLE_EQ(s.mainClips[1].transitionDuration, 0.5);
    // An unknown clip gives no change at all, so callers must test the result before running it.
    EXPECT_FALSE(TransitionEdits::applyTransition(s, ClipTransition::pushLeft, platform::Uuid::random()));
}

// The clip passed in is the pattern: its kind and length are copied to every seam. The first clip
// has no transition yet, so there is nothing to copy and no change is returned.
TEST(TransitionEdits, ApplyToAllAndClearAll) {
    TimelineState s = threeClips();
    s.mainClips.push_back(makeClip(12, 4));
    s.mainClips.edit(1).transitionAfter = ClipTransition::wipeUp;
    s.mainClips.edit(1).transitionDuration = 0.8;
    s.mainClips.edit(3).transitionDuration = 0.3;
    EXPECT_FALSE(TransitionEdits::applyTransitionToAllSeams(s, s.mainClips[0].id));
    (*TransitionEdits::applyTransitionToAllSeams(s, s.mainClips[1].id))(s);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.mainClips[i].transitionAfter, ClipTransition::wipeUp);
        EXPECT_DOUBLE_EQ(s.mainClips[i].transitionDuration, 0.8);
    }
    // The last clip has no successor and so no seam; it keeps both its empty kind and its own
    // length of 0.3.
    EXPECT_EQ(s.mainClips[3].transitionAfter, ClipTransition::none);
    EXPECT_DOUBLE_EQ(s.mainClips[3].transitionDuration, 0.3);
    EXPECT_TRUE(TransitionEdits::hasMainTrackTransitions(s));

    // Only the kinds are cleared: the length of 0.8 stays behind, and the next drop must not pick
    // it up.
    TransitionEdits::removeAllTransitions(s);
    EXPECT_FALSE(TransitionEdits::hasMainTrackTransitions(s));
    EXPECT_DOUBLE_EQ(s.mainClips[0].transitionDuration, 0.8);
    // A later drop treats the cleared seam as new.
    (*TransitionEdits::applyTransition(s, ClipTransition::crossFade, s.mainClips[0].id))(s);
    EXPECT_DOUBLE_EQ(s.mainClips[0].transitionDuration, 0.5);
}

// No clip follows the third one, so its black fade belongs to no seam, but hasMainTrackTransitions
// looks at the stored kinds of all main clips and still reports it.
TEST(TransitionEdits, TheLastClipsTransitionCounts) {
    TimelineState s = threeClips();
    s.mainClips.edit(2).transitionAfter = ClipTransition::blackFade;
    EXPECT_TRUE(TransitionEdits::hasMainTrackTransitions(s));
}
