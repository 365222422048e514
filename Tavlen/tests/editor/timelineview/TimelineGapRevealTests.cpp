/*
 * Checks how the gap at an open timeline seam grows and shrinks, first on a TimelineGapReveal
 * alone and then in a whole timeline view. The first two tests hand it a seam through follow() and
 * then ask seam() and gap() with the seam that is open now, which may differ from the one
 * followed. The last test sets the open seam in the view's interaction state and measures where
 * the main row and its header stand while the event loop runs the ease.
 */
#include "Tavlen/editor/timelineview/TimelineGapReveal.h"
#include "Tavlen/editor/timelineview/TimelineHeaderColumn.h"
#include "Tavlen/editor/timelineview/TimelineSeamDwell.h"

#include "Tavlen/tests/editor/EventLoopWait.h"
#include "TimelineViewTestSupport.h"

#include <QElapsedTimer>

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Height of a fully open gap, expected both from gap() and as the distance the main row moves
// down.
constexpr double kGap = 23;

// The AtOnce values are read straight after the second follow, before the event loop runs; the
// AtEnd values once nothing animates any more.
struct RevealCase {
    const char* name;
    std::optional<TimelineSeam> before;  // followed at once first
    std::optional<TimelineSeam> after;
    bool animated;
    std::optional<TimelineSeam> seamAtOnce;
    double gapAtOnce;
    std::optional<TimelineSeam> seamAtEnd;
    double gapAtEnd;
};

// In the last case overlay(0) stands open at 23 when audio(0) is followed: the reported seam
// switches immediately and its gap grows from 0 to 23, with no shutting phase for the old seam.
const std::vector<RevealCase> kRevealCases = {
    {"opens with the ease", std::nullopt, TimelineSeam::overlay(0), true, TimelineSeam::overlay(0), 0,
     TimelineSeam::overlay(0), kGap},
    {"opens at once when not eased", std::nullopt, TimelineSeam::overlay(0), false, TimelineSeam::overlay(0), kGap,
     TimelineSeam::overlay(0), kGap},
    {"shuts with the ease, drawn until shut", TimelineSeam::audio(1), std::nullopt, true, TimelineSeam::audio(1), kGap,
     std::nullopt, 0},
    {"shuts at once when not eased", TimelineSeam::audio(1), std::nullopt, false, std::nullopt, 0, std::nullopt, 0},
    {"another seam takes over from nothing", TimelineSeam::overlay(0), TimelineSeam::audio(0), true,
     TimelineSeam::audio(0), 0, TimelineSeam::audio(0), kGap},
};

TEST(TimelineGapReveal, FollowsTheOpenSeamWithTheEaseOrAtOnce) {
    ensureApplication();
    for (const RevealCase& c : kRevealCases) {
        TimelineGapReveal reveal;
        // Following without the ease settles the starting state, so the next follow begins from a
        // full gap or none.
        reveal.follow(c.before, false);
        reveal.follow(c.after, c.animated);
        // While a gap shuts, c.after is empty but the seam still being drawn is returned, so the
        // caller knows where to put the shrinking gap.
        EXPECT_EQ(reveal.seam(c.after), c.seamAtOnce) << c.name;
        EXPECT_DOUBLE_EQ(reveal.gap(c.after), c.gapAtOnce) << c.name;
        // A plain follow of the seam it already heads for leaves the ease running.
        reveal.follow(c.after, false);
        EXPECT_EQ(reveal.isAnimating(), c.animated) << c.name;
        // ASSERT leaves the whole test on a timeout, since the end values below mean nothing while
        // the ease is running.
        ASSERT_TRUE(pumpUntil([&] { return !reveal.isAnimating(); }, 2)) << c.name;
        EXPECT_EQ(reveal.seam(c.after), c.seamAtEnd) << c.name;
        EXPECT_DOUBLE_EQ(reveal.gap(c.after), c.gapAtEnd) << c.name;
    }
}

struct UnfollowedCase {
    const char* name;
    std::optional<TimelineSeam> followed;
    std::optional<TimelineSeam> open;
    std::optional<TimelineSeam> seam;
    double gap;
};

// The seam passed in wins over the one followed: after following overlay(2), asking with audio(2)
// gives audio(2) and the full 23, with no ease.
TEST(TimelineGapReveal, ASeamSetWithoutBeingFollowedShowsAsItIs) {
    ensureApplication();
    const std::vector<UnfollowedCase> cases = {
        {"set open", std::nullopt, TimelineSeam::overlay(2), TimelineSeam::overlay(2), kGap},
        {"cleared", TimelineSeam::overlay(2), std::nullopt, std::nullopt, 0},
        {"moved", TimelineSeam::overlay(2), TimelineSeam::audio(2), TimelineSeam::audio(2), kGap},
    };
    for (const UnfollowedCase& c : cases) {
        TimelineGapReveal reveal;
        reveal.follow(c.followed, false);
        EXPECT_EQ(reveal.seam(c.open), c.seam) << c.name;
        EXPECT_DOUBLE_EQ(reveal.gap(c.open), c.gap) << c.name;
    }
}

// The rows and their headers below a seam slide down as its gap opens and back as it shuts,
// over the ease's 0.16 s, through the places in between.
TEST(TimelineGapReveal, TheRowsAndHeadersBelowTheSeamSlideOverTheEase) {
    ensureApplication();
    VideoEditProject project;
    TimelineState s;
    s.mainClips = {plainClip(0, 4)};
    EditLane lane;
    lane.clips = {plainClip(0, 2)};
    s.overlayTracks = {lane, lane};
    project.setState(std::move(s));
    auto view = std::make_unique<PlainBlocksTimelineView>(project, project.clock());
    view->resize(900, 400);
    view->show();
    QCoreApplication::processEvents();

    // Reads the layout afresh on each call; the -1 for a missing main row is caught by the
    // ASSERT_GT below.
    const auto mainTop = [&] {
        for (const TimelineRowLayout& r : view->layout().layouts)
            if (r.spec.id == "main") return r.minY;
        return -1.0;
    };
    TimelineHeaderColumn& column = *view->headerColumn();
    const double closedRow = mainTop();
    // Rows and headers are compared by how far each has moved from its closed place, so their tops
    // need not share an origin.
    const double closedHeader = column.headerTop("main");
    ASSERT_GT(closedRow, 0);

    struct Step {
        const char* name;
        std::optional<TimelineSeam> seam;
        double rowFrom, rowTo;
    };
    // The order matters: shutting starts from the open gap that the first step leaves behind.
    const std::vector<Step> steps = {
        {"opening", TimelineSeam::overlay(0), closedRow, closedRow + kGap},
        {"shutting", std::nullopt, closedRow + kGap, closedRow},
    };
    TimelineInteraction& state = view->interaction();
    for (const Step& step : steps) {
        state.openSeam = step.seam;
        state.gapReveal.follow(step.seam, true);
        state.notify();
        // Starting the ease must not move anything yet; a jump here would show as a row already at
        // rowTo.
        EXPECT_DOUBLE_EQ(mainTop(), step.rowFrom) << step.name;
        EXPECT_DOUBLE_EQ(column.headerTop("main") - closedHeader, step.rowFrom - closedRow) << step.name;
        std::vector<double> seen;
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(pumpUntil(
            [&] {
                // Sampled before isAnimating() is asked, so the place at the end of the ease is
                // recorded too.
                seen.push_back(mainTop());
                // The header stands where its row is drawn at every step.
                EXPECT_DOUBLE_EQ(column.headerTop("main") - closedHeader, seen.back() - closedRow) << step.name;
                return !state.gapReveal.isAnimating();
            },
            2))
            << step.name;
        // The timer starts after follow(), so it can read a little less than the full ease; 20 ms
        // of slack allows for that.
        EXPECT_GE(took.elapsed(), TimelineSeamDwell::kGapAnimationMilliseconds - 20) << step.name;
        EXPECT_DOUBLE_EQ(mainTop(), step.rowTo) << step.name;
        // Both bounds are strict, so the resting places do not count: when opening, closedRow + 10
        // would pass but closedRow and closedRow + 23 would not. Taking min and max lets the same
        // check serve both directions.
        const bool between = std::any_of(seen.begin(), seen.end(), [&](double y) {
            return y > std::min(step.rowFrom, step.rowTo) && y < std::max(step.rowFrom, step.rowTo);
        });
        EXPECT_TRUE(between) << step.name << ": the row passes through the places in between";
    }

    // A drop or a reset clears the seam without the ease: the gap is gone at once.
    state.openSeam = TimelineSeam::overlay(0);
    state.gapReveal.follow(state.openSeam, true);
    state.notify();
    // Only openSeam is cleared here; gapReveal is not told and still heads for overlay(0), so the
    // closed layout has to follow from the empty open seam alone.
    state.openSeam.reset();
    state.notify();
    EXPECT_DOUBLE_EQ(mainTop(), closedRow);
    EXPECT_DOUBLE_EQ(column.headerTop("main"), closedHeader);
}

}  // namespace
