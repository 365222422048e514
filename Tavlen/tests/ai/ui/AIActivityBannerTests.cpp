// The AI activity banner against real rounds, jobs and work queue: what each phase shows, the
// share of the current task, Stop, and undoing a round from the details.
#include "Tavlen/ai/ui/AIActivityBanner.h"
#include "Tavlen/editor/shell/VideoEditProjectMenu.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/editor/toolbar/WorkbenchServices.h"
#include "Tavlen/tests/ai/ui/AIActivityViewsTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavlen {
namespace {

using Phase = AIRound::Phase;

// A fresh world for each test. The two references are bound from world, so world has to be
// declared before them: members are initialised in declaration order.
class AIActivityBannerTest : public ::testing::Test {
protected:
    testing::AIActivityWorld world;
    VideoEditProject& project = world.registry.primary();
    AIRound& round = world.rounds.round("p1");
};

// One row of the phase table, filled by position, so the member order is part of the table. The
// icon, title and status line are compared only for active rows. The stop flag is checked on the
// banner, hide on the details, and undo on both.
struct PhaseCase {
    const char* name;
    Phase phase;
    int changes;
    std::string client;  // as the client sends it
    std::optional<std::string> hint;
    bool active;
    std::string icon, title, statusLine;
    bool stop, hide, undo;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PhaseCase. Failures then show the row's name instead of its raw bytes.
void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }

class AIActivityBannerPhases : public AIActivityBannerTest, public ::testing::WithParamInterface<PhaseCase> {};

// Brings the round into its phase first and builds the banner afterwards, so the banner has to
// pick up the current state at construction without waiting for a change signal.
TEST_P(AIActivityBannerPhases, ShowWhatTheRoundIsDoing) {
    const PhaseCase& c = GetParam();
    if (c.phase != Phase::idle) {
        round.beginWorking(project);
        for (int i = 0; i < c.changes; ++i) {
            // Each pass writes a different volume (0.5, 0.4, 0.3), so every counted change is a
            // real edit of the timeline.
            project.mutate([i](TimelineState& s) { s.masterVolume = 0.5 - 0.1 * i; });
            // The round is told of the edit separately. Three of these calls give the 3 in "Claude
            // made 3 changes."
            round.countChange();
        }
        // Passes the client's raw name, which the status line turns into a display name:
        // claude-code becomes Claude Code, an unfamiliar walk-client stays as it is, and an empty
        // name becomes "The AI".
        round.touch(c.client);
        if (c.phase == Phase::stopped) round.stop();
        if (c.phase == Phase::finished) round.setPhase(Phase::finished);
    }
    // Set whatever the phase is. The stopped row carries a hint as well, to show that it affects a
    // working round but not a stopped one.
    world.session.setHint(c.hint);
    AIActivityBanner banner(world.views, project);
    EXPECT_EQ(banner.phase(), c.phase);
    EXPECT_EQ(banner.isActive(), c.active);
    // The banner is never shown here, so isVisible() would be false throughout. isVisibleTo() asks
    // whether the child would appear if the banner did.
    EXPECT_EQ(banner.badge()->isVisibleTo(&banner), c.active) << "an idle round leaves no badge";
    EXPECT_EQ(banner.sizeHint().isEmpty() || banner.sizeHint().width() <= 0, !c.active) << "and takes no room";
    EXPECT_EQ(banner.stopButton()->isVisibleTo(&banner), c.stop);
    EXPECT_EQ(banner.ticks(), c.phase == Phase::working) << "only a working badge is redrawn every second";
    EXPECT_EQ(banner.offersUndo(), c.undo);
    if (!c.active) {
        banner.toggleDetails();
        EXPECT_FALSE(banner.details()) << "no popover for an idle round";
        // An idle banner has no details, and everything below dereferences them.
        return;
    }
    EXPECT_EQ(banner.badge()->iconName(), c.icon);
    EXPECT_EQ(banner.badge()->title().toStdString(), c.title);
    // No row starts a job, so there is no share to show.
    EXPECT_TRUE(banner.badge()->percent().isEmpty());
    EXPECT_EQ(banner.statusLine(), c.statusLine);
    EXPECT_EQ(banner.badge()->objectName(), "ai-activity-status");
    EXPECT_EQ(banner.stopButton()->objectName(), "ai-banner-stop");
    EXPECT_EQ(banner.stopButton()->accessibleName(), "Stop");

    // The same button opens and closes the popover. The pointer to the details taken below is
    // valid only until the second click, after which details() is null at once, without a turn of
    // the event loop.
    banner.badge()->click();
    ASSERT_TRUE(banner.showsDetails());
    AIActivityDetails* details = banner.details();
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isVisible());
    EXPECT_NE(details->findChild<QWidget*>("ai-activity-details"), nullptr);
    EXPECT_EQ(details->statusLine()->text().toStdString(), c.statusLine);
    EXPECT_EQ(details->undoButton()->isVisibleTo(details), c.undo);
    EXPECT_EQ(details->hideButton()->isVisibleTo(details), c.hide);
    banner.badge()->click();
    EXPECT_FALSE(banner.showsDetails());
    EXPECT_FALSE(banner.details());
}

// Stop goes with a working round, hide with a finished or stopped one, and undo needs at least one
// counted change in whichever phase. A hint during work replaces both the title and the status
// line.
INSTANTIATE_TEST_SUITE_P(
    AIActivityBanner, AIActivityBannerPhases,
    ::testing::Values(
        PhaseCase{"idle", Phase::idle, 0, "", {}, false, "", "", "", false, false, false},
        PhaseCase{"working", Phase::working, 1, "claude-code", {}, true, "cpu", "AI is editing",
                  "Claude Code is editing this project…", true, false, true},
        PhaseCase{"workingNeedsYou", Phase::working, 0, "codex", "Approve the file read in Orvik", true, "cpu",
                  "AI needs you", "Approve the file read in Orvik", true, false, false},
        PhaseCase{"finished", Phase::finished, 3, "claude", {}, true, "checkmark.circle", "AI finished",
                  "Claude made 3 changes.", false, true, true},
        PhaseCase{"finishedOneChange", Phase::finished, 1, "walk-client", {}, true, "checkmark.circle", "AI finished",
                  "walk-client made 1 changes.", false, true, true},
        PhaseCase{"finishedWithoutChanges", Phase::finished, 0, "codex", {}, true, "checkmark.circle", "AI finished",
                  "Codex made 0 changes.", false, true, false},
        PhaseCase{"finishedNamelessClient", Phase::finished, 2, "", {}, true, "checkmark.circle", "AI finished",
                  "The AI made 2 changes.", false, true, true},
        PhaseCase{"workingNamelessClient", Phase::working, 0, "", {}, true, "cpu", "AI is editing",
                  "The AI is editing this project…", true, false, false},
        PhaseCase{"stopped", Phase::stopped, 1, "codex", "ignored once stopped", true, "stop.circle", "AI stopped",
                  "You stopped the AI.", false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AIActivityBannerTest, TheShareIsThatOfTheOneJobThatStopsWithTheProject) {
    round.beginWorking(project);
    AIActivityBanner banner(world.views, project);
    EXPECT_FALSE(banner.currentProgress()) << "no job: the title alone";

    // The job's callback captures this by reference, so each assignment below changes what the job
    // reports without touching the job.
    double share = 0.426;
    auto job = world.job(AIJobs::Kind::exportVideo, "p1", "p1");
    job->progress = [&] { return std::optional<double>(share); };
    struct Case {
        double share;
        std::optional<std::string> shown;
    };
    // 0.426 rounds to 43%, and finite values outside 0 to 1 are clamped. NaN and infinity give no
    // percentage at all; infinity is not taken as 100%.
    for (const Case& c : {Case{0.426, "43%"}, Case{1.7, "100%"}, Case{-0.2, "0%"}, Case{0.0, "0%"},
                          Case{std::numeric_limits<double>::quiet_NaN(), std::nullopt},
                          Case{std::numeric_limits<double>::infinity(), std::nullopt}}) {
        share = c.share;
        // Nothing announces that a callback would now answer differently, so the badge has to be
        // told to read it again.
        banner.refresh();
        EXPECT_EQ(banner.badge()->percent().toStdString(), c.shown.value_or("")) << c.share;
    }

    share = 0.5;
    job->progress = [] { return std::optional<double>(); };
    banner.refresh();
    EXPECT_TRUE(banner.badge()->percent().isEmpty()) << "a job that reports nothing";
    job->progress = [&] { return std::optional<double>(share); };

    // A job of another project, or one that only names this one without stopping with it, does not count.
    world.job(AIJobs::Kind::transcript, "p1", "p7")->progress = [] { return std::optional<double>(0.9); };
    banner.refresh();
    // Had the other job counted, there would be two and the percentage would be gone. That 50%
    // remains shows it was ignored.
    EXPECT_EQ(banner.badge()->percent().toStdString(), "50%");

    job->waitingForUser = [] { return std::optional<std::string>("Choose a file"); };
    // No refresh is needed here: currentProgress() works out its answer on each call, while the
    // badge keeps the text it last drew.
    EXPECT_FALSE(banner.currentProgress()) << "waiting for the user";
    job->waitingForUser = [] { return std::optional<std::string>(); };

    world.session.setHint("Look at Orvik");
    EXPECT_FALSE(banner.currentProgress()) << "while the AI needs the user";
    // Unlike a changed callback, a new hint reaches the badge without a refresh.
    EXPECT_EQ(banner.badge()->title().toStdString(), "AI needs you") << "the hint is observed";
    world.session.setHint(std::nullopt);
    EXPECT_EQ(banner.badge()->title().toStdString(), "AI is editing");
    ASSERT_TRUE(banner.currentProgress());

    auto second = world.job(AIJobs::Kind::subtitles, "p1", "p1");
    second->progress = [] { return std::optional<double>(0.25); };
    // The shares 0.5 and 0.25 are neither averaged nor is one picked. Once the second job ends,
    // the first is alone again and its share returns.
    EXPECT_FALSE(banner.currentProgress()) << "two jobs: no share, even when both report one";
    second->end(AIJobs::Status::done);
    ASSERT_TRUE(banner.currentProgress());

    // A job still waiting in its lane of the work queue has no share yet.
    world.queue.setEngineTest(AIWorkQueue::Lane::exportVideo, [] { return false; });
    // The first job must end before the next one is created; otherwise two running jobs would hide
    // the share and the queue would not be what is tested.
    job->end(AIJobs::Status::done);
    auto queued = world.job(AIJobs::Kind::exportVideo, "p1", "p1");
    queued->progress = [] { return std::optional<double>(0.3); };
    ASSERT_TRUE(world.queue.submit(queued->id, AIWorkQueue::Lane::exportVideo, [] {}));
    EXPECT_FALSE(banner.currentProgress());
    // Takes the job out of the lane without ending it, so it becomes the one job with a share,
    // passed on unrounded as 0.3.
    world.queue.cancelWaiting(queued->id);
    EXPECT_EQ(banner.currentProgress(), 0.3);

    round.stop();
    EXPECT_FALSE(banner.currentProgress()) << "only a working round has a share";
}

TEST_F(AIActivityBannerTest, StopEndsTheRoundAndCancelsTheJobsThatStopWithTheProject) {
    round.beginWorking(project);
    round.touch("claude-code");
    // Filled by the jobs' cancel callbacks, in the order in which they are called.
    std::vector<std::string> cancelled;
    world.job(AIJobs::Kind::exportVideo, "p1", "p1", [&] { cancelled.push_back("export"); });
    world.job(AIJobs::Kind::transcript, "p2", "p2", [&] { cancelled.push_back("other project"); });
    world.job(AIJobs::Kind::subtitles, "p1", "p1", [&] { cancelled.push_back("subtitles"); });
    AIActivityBanner banner(world.views, project);
    ASSERT_TRUE(banner.stopButton()->isVisibleTo(&banner));
    EXPECT_TRUE(banner.ticks());

    banner.stopButton()->click();
    EXPECT_EQ(round.phase(), Phase::stopped);
    // The job of p2 must be missing from the list: Stop reaches the jobs tied to this project and
    // leaves the others running.
    EXPECT_EQ(cancelled, (std::vector<std::string>{"export", "subtitles"})) << "earliest started first";
    // Read straight after the click with no refresh, so the banner has to follow the round's phase
    // by itself.
    EXPECT_EQ(banner.badge()->iconName(), "stop.circle") << "at once";
    EXPECT_EQ(banner.badge()->title().toStdString(), "AI stopped");
    EXPECT_FALSE(banner.stopButton()->isVisibleTo(&banner));
    EXPECT_FALSE(banner.ticks());
    EXPECT_TRUE(round.refusalAfterStop()) << "the AI's next call is refused";
}

TEST_F(AIActivityBannerTest, UndoThisRoundIsOneUndoStepAndHidesAFinishedBanner) {
    // Made before the round begins, so 0.9 is the value that undoing the round has to bring back,
    // not the default of 1.0.
    project.mutate([](TimelineState& s) { s.masterVolume = 0.9; });
    round.beginWorking(project);
    for (double volume : {0.6, 0.4}) {
        project.mutate([volume](TimelineState& s) { s.masterVolume = volume; });
        round.countChange();
    }
    // Ends the round the way an idle client does, rather than by setting the phase directly.
    round.idleTimeout();
    ASSERT_EQ(round.phase(), Phase::finished);
    AIActivityBanner banner(world.views, project);
    int activeChanges = 0;
    QObject::connect(&banner, &WorkbenchActivityView::activeChanged, [&] { ++activeChanges; });
    banner.toggleDetails();
    ASSERT_TRUE(banner.details());
    QPushButton* undo = banner.details()->undoButton();
    ASSERT_TRUE(undo->isVisibleTo(banner.details()));

    undo->click();
    EXPECT_EQ(project.state().masterVolume, 0.9) << "the timeline as it was before the round";
    EXPECT_EQ(round.phase(), Phase::idle);
    EXPECT_FALSE(banner.isActive());
    // Going from shown to hidden must be announced exactly once, even though the undo changes both
    // the timeline and the phase.
    EXPECT_EQ(activeChanges, 1);
    EXPECT_FALSE(banner.details()) << "a hidden banner keeps no popover";
    // The volume has gone 0.9, 0.6, 0.4 and back to 0.9. The restore was pushed as a single step,
    // so the first undo returns to 0.4 and the next takes back the round's last edit, giving 0.6.
    project.undo();
    EXPECT_EQ(project.state().masterVolume, 0.4) << "one undo step takes the restore back";
    project.undo();
    EXPECT_EQ(project.state().masterVolume, 0.6);
}

TEST_F(AIActivityBannerTest, AStoppedRoundStaysShownAfterItsUndoAndGoesWithHideStatus) {
    round.beginWorking(project);
    project.mutate([](TimelineState& s) { s.masterVolume = 0.3; });
    round.countChange();
    round.stop();
    AIActivityBanner banner(world.views, project);
    banner.toggleDetails();
    // Finds the heading's top edge in popover coordinates. It looks the widget up on each call and
    // needs an open popover.
    const auto headingTop = [&] {
        const auto* heading = banner.details()->findChild<QWidget*>("ai-activity-details");
        return heading->mapTo(banner.details(), QPoint(0, 0)).y();
    };
    // Height and heading position are taken while the undo button is still there, to compare with
    // the popover after it has gone.
    const int openHeight = banner.details()->height();
    const int openTop = headingTop();
    banner.details()->undoButton()->click();
    EXPECT_EQ(project.state().masterVolume, 1.0);
    // A finished round goes idle with its undo; a stopped one keeps its status until the user
    // hides it.
    EXPECT_EQ(round.phase(), Phase::stopped);
    ASSERT_TRUE(banner.details());
    EXPECT_FALSE(banner.details()->undoButton()->isVisibleTo(banner.details())) << "nothing left to undo";
    // The popover closes up around what is left, its padding kept.
    EXPECT_LT(banner.details()->height(), openHeight);
    EXPECT_EQ(headingTop(), openTop);

    banner.details()->hideButton()->click();
    EXPECT_FALSE(banner.showsDetails());
    EXPECT_FALSE(banner.details());
    EXPECT_EQ(round.phase(), Phase::idle);
    EXPECT_FALSE(banner.isActive());
}

TEST_F(AIActivityBannerTest, TheDetailsFollowTheWindowsThemeAndGoWithTheBanner) {
    round.beginWorking(project);
    QWidget window;
    QPalette themed = window.palette();
    // A colour unlikely to be the default, so finding it in the popover shows that it came from
    // the window's palette.
    themed.setColor(QPalette::Base, QColor(248, 246, 239));
    window.setPalette(themed);
    // Created on the heap because the test deletes it while the popover is open. If an assertion
    // leaves the test early, the window deletes it as its parent.
    auto* banner = new AIActivityBanner(world.views, project, &window);
    banner->setStyleSheet("QToolButton { padding: 1px; }");  // a style sheet on the anchor leaves the theme alone
    banner->toggleDetails();
    // A QPointer turns null when its object is destroyed, which lets the last check see the
    // popover go without touching freed memory.
    QPointer<AIActivityDetails> details = banner->details();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->palette().color(QPalette::Base), QColor(248, 246, 239));
    delete banner;
    // The popover may be destroyed on a later turn of the event loop, so the check pumps events
    // until the pointer clears.
    EXPECT_TRUE(testing::pumpUntil([&] { return !details; })) << "an open popover closes with its banner";
}

TEST_F(AIActivityBannerTest, AnotherDocumentInTheProjectCannotBeUndoneToTheRound) {
    round.beginWorking(project);
    project.mutate([](TimelineState& s) { s.masterVolume = 0.3; });
    round.countChange();
    AIActivityBanner banner(world.views, project);
    EXPECT_TRUE(banner.offersUndo());
    // The counted change is still there, but the round's starting state belongs to the previous
    // document, and restoring it would overwrite the new one.
    project.startNewDocumentGeneration();
    EXPECT_FALSE(banner.offersUndo());
}

TEST_F(AIActivityBannerTest, ShowsNothingUntilTheBridgeIsThereAndGivesTheToolbarItsRoom) {
    // Detaching comes before the toolbar is built, so its banner is created without a bridge
    // although a round is already working.
    world.views.detach();
    round.beginWorking(project);
    WorkbenchServices services;
    world.views.install(services);
    VideoEditWorkbenchToolbar::Switches switches{[] { return true; }, [](bool) {}, [] {}};
    VideoEditWorkbenchToolbar bar(project, switches, services);
    bar.setAvailableWidth(1200);
    ASSERT_NE(bar.aiBanner(), nullptr);
    EXPECT_FALSE(bar.aiBanner()->isActive()) << "no bridge yet";
    EXPECT_EQ(bar.projectMenu()->width(), 380);

    world.views.attach(world.sources());
    // The banner built earlier finds the working round as soon as the sources are attached; it is
    // not created again.
    EXPECT_TRUE(bar.aiBanner()->isActive());
    EXPECT_EQ(bar.projectMenu()->width(), 360) << "the banner takes room from the project menu";
    round.stop();
    // Stopping alone would leave the banner up with its status. Only the idle phase hides it and
    // gives the project menu its 20 pixels back.
    round.setPhase(Phase::idle);
    EXPECT_EQ(bar.projectMenu()->width(), 380);
}

}  // namespace
}  // namespace tavlen
