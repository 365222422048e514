// The task rows: the credits rule, each row kind's status, problem and details by the state of
// its task, and the buttons of the details box, which act on the lists that own the tasks.
#include "Tavlen/cloud/tasks/ui/CloudGenerationTaskRow.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskPhaseView.h"
#include "Tavlen/cloud/tasks/ui/CloudUpscaleTaskRow.h"
#include "Tavlen/tests/cloud/tasks/CloudTaskViewsTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavlen {
namespace {

using tasktest::TaskWorld;

std::string text(const QLabel* label) { return label ? label->text().toStdString() : std::string("<none>"); }

// The status content's words (a label, or the phase view's text).
std::string statusText(const CloudTaskRow& row) {
    return text(qobject_cast<const QLabel*>(row.statusContent()));
}

// The titles of the buttons in the open details box, in order.
std::vector<std::string> detailButtons(const CloudTaskRow& row) {
    std::vector<std::string> titles;
    // isVisibleTo() tells whether the box would show if the row's window were shown, so it works
    // for rows that are never put on screen. A closed box gives an empty list even though its
    // buttons may exist.
    if (!row.detailsBox()->isVisibleTo(row.window())) return titles;
    for (QPushButton* b : row.detailsBox()->findChildren<QPushButton*>())
        if (!b->isHidden()) titles.push_back(b->text().toStdString());
    return titles;
}

// The details box's lines of text below the media-type line.
std::vector<std::string> detailLines(const CloudTaskRow& row) {
    std::vector<std::string> lines;
    // The search also finds hidden and empty labels, so both are filtered out. Unlike
    // detailButtons(), this does not ask whether the box is open: the labels of a closed box are
    // not hidden themselves, so a test opens the box first.
    for (QLabel* l : row.detailsBox()->findChildren<QLabel*>())
        if (!l->isHidden() && l->objectName() != "cloud-task-media-type" && !l->text().isEmpty())
            lines.push_back(l->text().toStdString());
    return lines;
}

std::string credits(const CloudTaskRow& row) {
    return row.creditsLabel()->isHidden() ? std::string("<none>") : text(row.creditsLabel());
}

TEST(CloudTaskRowCredits, AUsableAmountIsShownAndAnythingElseIsPendingOrNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::optional<double> credits;
        bool issue;
        std::optional<std::string> shown;
    };
    // An amount is usable when it is finite and not below zero; -0.0 passes, because it compares
    // equal to 0, and is shown without its sign. An issue changes both outcomes: a usable amount
    // is marked as estimated, and an unusable one gives no text at all, since a quote is no longer
    // awaited.
    for (const Case& c : {
             Case{"12 without an issue", 12.0, false, "12 credits"},
             Case{"12.5 with an issue", 12.5, true, "Estimated 12.5 credits"},
             Case{"0 without an issue", 0.0, false, "0 credits"},
             Case{"negative zero counts as zero", -0.0, false, "0 credits"},
             Case{"absent without an issue", std::nullopt, false, "Quote pending"},
             Case{"absent with an issue", std::nullopt, true, std::nullopt},
             Case{"-1 without an issue", -1.0, false, "Quote pending"},
             Case{"infinity without an issue", inf, false, "Quote pending"},
             Case{"not a number without an issue", nan, false, "Quote pending"},
             Case{"-1 with an issue", -1.0, true, std::nullopt},
             Case{"infinity with an issue", inf, true, std::nullopt},
             Case{"not a number with an issue", nan, true, std::nullopt},
         })
        EXPECT_EQ(CloudTaskRow::creditsText(c.credits, c.issue), c.shown) << c.what;
}

TEST(CloudGenerationTaskRow, StatusCreditsAndDetailsFollowTheMediaStatus) {
    TaskWorld world;
    VideoEditProject& p1 = world.registry.primary();
    // What to do to a fresh status, and how a row built on it afterwards must look. The changes
    // come before the row exists, so these cases cover the first drawing; later changes are the
    // subject of the next test.
    struct Case {
        const char* what;
        std::function<void(PellamMediaStatus&)> set;
        std::string status;
        std::string credits;
        bool orangeDot;
        std::vector<std::string> lines;    // in the open details box
        std::vector<std::string> buttons;  // in the open details box
    };
    // Phases begin at the very instant the row's clock returns, so no elapsed time enters these
    // texts.
    const auto at = world.now;
    for (const Case& c : std::vector<Case>{
             {"running, progress not known yet", [](PellamMediaStatus& s) { s.setCredits(12); }, "Preparing",
              "12 credits", false, {}, {}},
             {"uploading", [&](PellamMediaStatus& s) { s.setPhase(CloudJobPhase::uploading(0.42), {}, at); },
              "Uploading 42%", "Quote pending", false, {"uploading 42%"}, {}},
             {"queued third", [&](PellamMediaStatus& s) { s.setPhase(CloudJobPhase::queued(3), {}, at); },
              "In queue (3)", "Quote pending", false, {"in queue (3)"}, {}},
             {"waiting for its refund",
              [&](PellamMediaStatus& s) {
                  // A phase with a clock is set first, to show that the refund flag replaces it:
                  // the status must not read as processing.
                  s.setPhase(CloudJobPhase::processing(), {}, at);
                  s.setWaitingForRefund(true);
                  s.setCredits(4);
              },
              "Waiting for refund", "4 credits", false, {"Waiting for refund"}, {}},
             {"an issue, even while waiting for the refund",
              [&](PellamMediaStatus& s) {
                  // Phase, refund and issue are all present here, and the issue wins in the status
                  // text. It also turns on the dot, marks the 12.5 credits as estimated and brings
                  // the Dismiss button.
                  s.setPhase(CloudJobPhase::processing(), {}, at);
                  s.setWaitingForRefund(true);
                  s.setCredits(12.5);
                  s.setIssue("Pellam refused the prompt.");
              },
              "Needs attention", "Estimated 12.5 credits", true, {}, {"Dismiss"}},
             {"an issue and no credits",
              [](PellamMediaStatus& s) { s.setIssue("The download failed."); }, "Needs attention", "<none>", true,
              {}, {"Dismiss"}},
         }) {
        // A new status has neither progress nor credits, which is why the first case reads
        // Preparing and the cases that set no amount read Quote pending.
        auto run = world.status(p1, "A fox at dawn");
        c.set(*run);
        CloudGenerationTaskRow row(run, world.generations, [&] { return world.now; });
        EXPECT_EQ(statusText(row), c.status) << c.what;
        EXPECT_EQ(credits(row), c.credits) << c.what;
        EXPECT_EQ(row.showsAttentionDot(), c.orangeDot) << c.what;
        // The problem label depends on the issue alone; waiting for a refund does not bring it up.
        EXPECT_EQ(row.problemLabel()->isHidden(), !run->issue()) << c.what;
        EXPECT_EQ(text(row.findChild<QLabel*>("cloud-task-model")), "Veo 3") << c.what << ": the model line stays";
        EXPECT_FALSE(row.detailsButton()->isHidden()) << c.what;
        EXPECT_TRUE(row.detailsBox()->isHidden()) << c.what << ": every row starts closed";
        EXPECT_TRUE(detailButtons(row).empty()) << c.what << ": the buttons are in the closed box";
        row.toggleDetails();
        EXPECT_EQ(text(row.findChild<QLabel*>("cloud-task-media-type")), "Video") << c.what;
        EXPECT_EQ(detailLines(row).size(), c.lines.size() + 1) << c.what << ": the media-type line, then these";
        for (const std::string& line : c.lines)
            EXPECT_NE(std::find(detailLines(row).begin(), detailLines(row).end(), line), detailLines(row).end())
                << c.what << ": " << line;
        EXPECT_EQ(detailButtons(row), c.buttons) << c.what;
        // Takes this case's run out of the list while its row still exists, so the next case
        // starts without leftovers.
        world.generations.remove(run.get());
    }
}

TEST(CloudGenerationTaskRow, FollowsItsStatusAsItMoves) {
    TaskWorld world;
    auto run = world.status(world.registry.primary(), "Rain on tin");
    CloudGenerationTaskRow row(run, world.generations, [&] { return world.now; });
    EXPECT_EQ(statusText(row), "Preparing");
    // Nothing is redrawn by hand and no events are processed between the change and the check, so
    // the row has to follow its status at once.
    run->setPhase(CloudJobPhase::queued(5), 120, world.now);
    EXPECT_EQ(statusText(row), "In queue (5)");
    run->setPhase(CloudJobPhase::processing(), std::nullopt, world.now);
    // The phase began at the old value of now. Moving the clock by 3 s changes nothing on the row
    // until the tick below reads it, which then gives 0:03.
    world.now += std::chrono::seconds(3);
    // The cast holds only while the row shows a phase. With an issue or a pending refund the
    // status words come from elsewhere, so this must stay before setIssue().
    static_cast<CloudTaskPhaseView*>(row.statusContent())->tick();
    EXPECT_EQ(statusText(row), "Processing 0:03") << "the row's clock has no typical-duration hint";
    // The phase is still processing underneath; the issue alone has to take the clock's place.
    run->setIssue("It failed.");
    EXPECT_EQ(statusText(row), "Needs attention");
    EXPECT_TRUE(row.showsAttentionDot());
}

TEST(CloudGenerationTaskRow, DismissTakesThisVeryStatusAndOnlyWhileItHasAnIssue) {
    TaskWorld world;
    VideoEditProject& p1 = world.registry.primary();
    auto first = world.status(p1, "Same title");
    // A twin with the same project, title and, further down, the same issue, so only the identity
    // of the status can tell the two apart.
    auto second = world.status(p1, "Same title");
    first->setIssue("Refused.");
    second->setIssue("Refused.");
    auto third = world.status(p1, "Another");
    // The row stands for the second twin. A removal that searched by title would meet the first
    // one and take the wrong run.
    CloudGenerationTaskRow row(second, world.generations);
    row.toggleDetails();
    auto buttons = row.detailsBox()->findChildren<QPushButton*>("cloud-task-dismiss");
    ASSERT_EQ(buttons.size(), 1);
    buttons.front()->click();
    ASSERT_EQ(world.generations.runs().size(), 2u);
    EXPECT_EQ(world.generations.runs()[0], first) << "the twin with the same title and model stays";
    EXPECT_EQ(world.generations.runs()[1], third) << "the others keep their order";

    CloudGenerationTaskRow mended(first, world.generations);
    // The issue goes away after the row was built. dismiss() is then called directly, as from a
    // press already under way, and has to check the issue again before it removes anything.
    first->setIssue(std::nullopt);
    mended.dismiss();
    EXPECT_EQ(world.generations.runs().size(), 2u) << "the issue went meanwhile: the item stays";
}

TEST(CloudGenerationTaskRow, AProblemShowsTwoLinesClosedAndAllOpen) {
    TaskWorld world;
    auto run = world.status(world.registry.primary(), "Long story");
    // Explicit line breaks fix where the lines end, so the expected count does not hang on the
    // font alone.
    const std::string five = "First line of the problem\nSecond line of the problem\nThird line\nFourth line\nFifth line";
    run->setIssue(five);
    QWidget host;
    // The host owns the row through Qt's parent relation, so the test does not delete it.
    auto* row = new CloudGenerationTaskRow(run, world.generations, {}, &host);
    host.resize(420, 300);
    row->resize(420, 300);
    // Shown on screen, unlike the rows in the other tests: how much text fits depends on the width
    // the label really gets, so the layout must have run before the text is read.
    host.show();
    tasktest::settle();
    // Counts the line breaks in the text the row hands to its label. Two lines therefore means
    // that the row shortened the text itself, not that a longer text was clipped in painting.
    const auto lines = [&] { return row->problemText().split(QLatin1Char('\n')).size(); };
    EXPECT_EQ(lines(), 2) << row->problemText().toStdString();
    EXPECT_FALSE(row->problemText().contains("Fifth line"));
    row->toggleDetails();
    tasktest::settle();
    EXPECT_EQ(row->problemText().toStdString(), five) << "open, the whole text";
    EXPECT_EQ(row->detailsButton()->text().toStdString(), "Hide details");
    // A second toggle has to undo the first completely, with the text cut to two lines again and
    // not left at its full length.
    row->toggleDetails();
    tasktest::settle();
    EXPECT_EQ(lines(), 2);
    EXPECT_EQ(row->detailsButton()->text().toStdString(), "Details") << "twice: the row's first look again";
    EXPECT_TRUE(row->detailsBox()->isHidden());
}

TEST(CloudUpscaleTaskRow, StatusProblemCreditsAndButtonsFollowTheJobsState) {
    TaskWorld world;
    VideoEditProject& p1 = world.registry.primary();
    UpscaleOutcome charged;
    // Differs from the 30 credits the other cases show for the same kind of job, so a 28 on the
    // row can only come from the outcome.
    charged.creditsCharged = 28;
    struct Case {
        const char* what;
        UpscaleJob::State state;
        std::optional<UpscaleOutcome> outcome;
        std::string status;
        std::optional<std::string> problem;
        std::string credits;
        bool orangeDot;
        std::vector<std::string> buttons;
    };
    // "Stopped" covers three endings. Only the one with nothing charged stays plain, with 30
    // credits and no dot; the other two carry a problem text, and with it come the dot and the
    // word Estimated. Compare is offered for a finished job alone, while Dismiss comes with each
    // ended state and never with a running one.
    for (const Case& c : std::vector<Case>{
             {"running", UpscaleJob::Running{{CloudJobPhase::uploading(0.3), world.now, 180}}, std::nullopt,
              "Uploading 30%", std::nullopt, "30 credits", false, {}},
             {"done with what was charged", UpscaleJob::Done{}, charged, "Completed", std::nullopt, "28 credits",
              false, {"Compare…", "Dismiss"}},
             {"failed without an outcome", UpscaleJob::Failed{"Pellam could not read the video."}, std::nullopt,
              "Needs attention", "Pellam could not read the video.", "Estimated 30 credits", true, {"Dismiss"}},
             {"stopped, nothing charged", UpscaleJob::Cancelled{PellamJobError::Stop::nothingCharged}, std::nullopt,
              "Stopped", std::nullopt, "30 credits", false, {"Dismiss"}},
             {"stopped after Pellam started it", UpscaleJob::Cancelled{PellamJobError::Stop::alreadyStarted},
              std::nullopt, "Stopped", CloudUpscaleTaskRow::alreadyStartedText(), "Estimated 30 credits", true,
              {"Dismiss"}},
             {"stopped without reaching Pellam", UpscaleJob::Cancelled{PellamJobError::Stop::unknown}, std::nullopt,
              "Stopped", CloudUpscaleTaskRow::unknownStopText(), "Estimated 30 credits", true, {"Dismiss"}},
         }) {
        auto job = world.job(p1, "Beach walk");
        // The state is set before the row is built, so each case judges a first drawing; the next
        // test changes the state under a live row.
        TaskWorld::setState(*job, c.state, c.outcome);
        CloudUpscaleTaskRow row(job, world.upscales, [&] { return world.now; });
        EXPECT_EQ(statusText(row), c.status) << c.what;
        // The problem is compared as a field, because the label may show a shortened text. For the
        // label only its visibility is checked.
        EXPECT_EQ(row.fields().issue, c.problem) << c.what;
        EXPECT_EQ(row.problemLabel()->isHidden(), !c.problem) << c.what;
        EXPECT_EQ(credits(row), c.credits) << c.what;
        EXPECT_EQ(row.showsAttentionDot(), c.orangeDot) << c.what;
        EXPECT_EQ(text(row.findChild<QLabel*>("cloud-task-model")), "Topaz Starlight") << c.what;
        row.toggleDetails();
        EXPECT_EQ(detailButtons(row), c.buttons) << c.what;
        if (std::holds_alternative<UpscaleJob::Running>(c.state)) {
            // The phase line comes last in the box and is written in lower case, unlike the same
            // words in the status.
            EXPECT_EQ(detailLines(row).back(), "uploading 30%") << c.what << ": the phase clock";
        }
        world.upscales.remove(*job);
    }
}

TEST(CloudUpscaleTaskRow, FinishingTurnsItIntoCompletedWithCompareAndDismiss) {
    TaskWorld world;
    auto job = world.job(world.registry.primary(), "Harbour");
    CloudUpscaleTaskRow row(job, world.upscales, [&] { return world.now; });
    EXPECT_EQ(statusText(row), "Preparing");
    row.toggleDetails();
    EXPECT_TRUE(detailButtons(row).empty()) << "a running job: no cancel, no buttons";
    UpscaleOutcome outcome;
    outcome.creditsCharged = 31.5;
    // The change is made on the job only. The row has to pick it up by itself and fill the open
    // box with the new buttons without closing it.
    TaskWorld::setState(*job, UpscaleJob::Done{}, outcome);
    EXPECT_EQ(statusText(row), "Completed");
    EXPECT_EQ(credits(row), "31.5 credits");
    EXPECT_EQ(detailButtons(row), (std::vector<std::string>{"Compare…", "Dismiss"})) << "the box stays open";

    // Compare acts through the shared targets: it records which job to compare and leaves the job
    // in its list.
    row.detailsBox()->findChild<QPushButton*>("cloud-task-compare")->click();
    ASSERT_TRUE(world.targets.compare());
    // The target holds a kind and the job's ID, not the job, so it could outlive the job unless
    // dismissing clears it.
    EXPECT_EQ(*world.targets.compare(), (UpscaleCompareTarget{UpscaleCompareTarget::Kind::job, job->id}));
    // Added only after the row was built, with the same project and title, so removal by name
    // could take either job.
    auto other = world.job(world.registry.primary(), "Harbour");
    row.detailsBox()->findChild<QPushButton*>("cloud-task-dismiss")->click();
    // One job is left, and the next check proves that it is the newcomer, so the pressed row's own
    // job is the one that went.
    ASSERT_EQ(world.upscales.jobs().size(), 1u);
    EXPECT_EQ(world.upscales.jobs().front(), other) << "Dismiss takes this job, not its namesake";
    EXPECT_FALSE(world.targets.compare()) << "its compare target goes with it";
}

}  // namespace
}  // namespace tavlen
