// The toolbar's cloud tasks button and its panel: there only while a task is listed, the active
// count and the attention state, the tooltip, the panel's lines and cards.
#include "Tavlen/cloud/tasks/ui/CloudTaskProjectCard.h"
#include "Tavlen/cloud/tasks/ui/CloudTasksButton.h"
#include "Tavlen/cloud/tasks/ui/CloudTasksPopover.h"
#include "Tavlen/cloud/tasks/ui/CloudGenerationTaskRow.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/editor/toolbar/WorkbenchServices.h"
#include "Tavlen/tests/cloud/tasks/CloudTaskViewsTestSupport.h"
#include "Tavlen/tests/editor/widgets/ToneInkMatch.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using tasktest::TaskWorld;

// Reads the widget's own hidden flag. isVisible() would be false for everything in a panel whose
// window was never shown, and several cases below build such a panel. Null counts as not shown.
bool shown(const QWidget* w) { return w && !w->isHidden(); }

// Takes the entries as a temporary vector, so a table row or a braced list can be handed over
// directly.
CloudTaskSummary summaryOf(std::vector<CloudTaskSummary::Entry> entries) { return CloudTaskSummary(entries); }

// Gives each entry its own random id, so two entries built from the same arguments are still two
// tasks. Leaving out credits stands for a task without a quote, which is not the same as a quote
// of 0.
CloudTaskSummary::Entry entry(bool active, bool queued, std::optional<double> credits = {}, bool completed = false) {
    CloudTaskSummary::Entry e;
    e.id = platform::Uuid::random();
    e.active = active;
    e.queued = queued;
    e.credits = credits;
    e.completed = completed;
    return e;
}

// Both lines are made by static functions from a summary alone, so this case needs no project and
// no panel. Each table row carries a name that is printed when its text differs.
TEST(CloudTasksPopoverLines, CountsAndCredits) {
    // A queued entry is active as well. The rows below expect it under "in queue" only, so three
    // of these and two running ones give 3 and 2, not 3 and 5.
    const auto queued = [] { return entry(true, true, 1); };
    const auto running = [] { return entry(true, false, 1); };
    struct Case {
        const char* what;
        std::vector<CloudTaskSummary::Entry> entries;
        std::string counts;
    };
    // The queue and progress counts are written even at 0, while the completed part appears only
    // once there is a completed entry.
    for (const Case& c : std::vector<Case>{
             {"nothing", {}, "0 in queue · 0 in progress"},
             {"three queued, two running", {queued(), queued(), queued(), running(), running()},
              "3 in queue · 2 in progress"},
             {"and one completed", {queued(), queued(), queued(), running(), running(), entry(false, false, 5, true)},
              "3 in queue · 2 in progress · 1 completed"},
         })
        EXPECT_EQ(CloudTasksPopover::countsLine(summaryOf(c.entries)), c.counts) << c.what;

    struct Credits {
        const char* what;
        std::vector<CloudTaskSummary::Entry> entries;
        std::string line;
    };
    // Only active entries count: 1.5 + 2 gives 3.5, and the finished entry's 9 credits give an
    // empty line. One active entry without credits is enough to add "Quote pending", after the sum
    // if there is one and alone otherwise.
    for (const Credits& c : std::vector<Credits>{
             {"two quoted and one not", {entry(true, false, 1.5), entry(true, false, 2), entry(true, false)},
              "Estimated 3.5 credits · Quote pending"},
             {"the two quoted alone", {entry(true, false, 1.5), entry(true, false, 2)}, "Estimated 3.5 credits"},
             {"the unquoted one alone", {entry(true, false)}, "Quote pending"},
             {"nothing active", {entry(false, false, 9, true)}, ""},
         })
        EXPECT_EQ(CloudTasksPopover::creditsLine(summaryOf(c.entries)), c.line) << c.what;
}

// The first number covers all projects (2 + 3 = 5) and the second only the project whose
// generation is passed in. The text is made from the grouping, so no button has to exist.
TEST(CloudTasksButton, TheTooltipCountsAllTasksAndThisProjects) {
    TaskWorld world;
    VideoEditProject& p1 = world.registry.primary();
    VideoEditProject& p2 = world.openProject("Second", true);
    world.status(p1, "a");
    world.status(p1, "b");
    for (const char* t : {"c", "d", "e"}) world.status(p2, t);
    tasktest::settle();
    EXPECT_EQ(CloudTasksButton::helpText(world.activity.grouping(), p1.documentGeneration()).toStdString(),
              "All generation tasks 5 · This project 2\nShow all generation tasks grouped by project");
    // A project without tasks has no share in the grouping, and must read as 0 while the total
    // stays at 5.
    VideoEditProject& p3 = world.openProject("Third", true);
    EXPECT_EQ(CloudTasksButton::helpText(world.activity.grouping(), p3.documentGeneration()).toStdString(),
              "All generation tasks 5 · This project 0\nShow all generation tasks grouped by project");
}

TEST(CloudTasksButton, InTheToolbarOnlyWhileATaskIsListed) {
    TaskWorld world;
    VideoEditProject& p1 = world.registry.primary();
    WorkbenchServices services;
    // The toolbar gets its button through this maker, so the case covers the way the editor
    // creates it and not a button built by hand.
    services.makeCloudTasksButton = CloudTasksButton::maker(world.services());
    VideoEditWorkbenchToolbar bar(p1, {}, services);
    bar.resize(1200, 40);
    bar.show();
    tasktest::settle();
    auto* button = qobject_cast<CloudTasksButton*>(bar.cloudTasksButton());
    ASSERT_NE(button, nullptr);
    // QToolBar wraps a widget in an action and shows or hides it through that action. Hiding only
    // the widget would not be enough, so the action is looked up and both are checked.
    QAction* action = nullptr;
    for (QAction* a : bar.actions())
        if (bar.widgetForAction(a) == button) action = a;
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isVisible()) << "no task at all: no button";
    EXPECT_FALSE(button->isVisible());

    // A finished upscale alone keeps it, at 0 and not orange.
    auto job = world.job(p1, "Harbour");
    // A done upscale is still listed but no longer active: listing decides whether the button is
    // there, activity decides its number.
    TaskWorld::setState(*job, UpscaleJob::Done{}, UpscaleOutcome{});
    tasktest::settle();
    EXPECT_TRUE(action->isVisible());
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text().toStdString(), "0");
    EXPECT_FALSE(button->showsAttention());

    // Three running tasks, one of them in another project. The count becomes 3 because the
    // finished upscale adds nothing, and the accessible name splits it into 3 in all and 2 here.
    auto a = world.status(p1, "a");
    world.status(p1, "b");
    world.status(world.openProject("Other", false), "c");
    tasktest::settle();
    EXPECT_EQ(button->text().toStdString(), "3");
    EXPECT_FALSE(button->showsAttention());
    EXPECT_EQ(button->accessibleName().toStdString(),
              "All generation tasks 3 · This project 2\nShow all generation tasks grouped by project");

    // An issue takes the run out of the active count, so 3 drops to 2 while the attention state
    // comes on.
    a->setIssue("Refused.");
    tasktest::settle();
    EXPECT_TRUE(button->showsAttention()) << "a failed task anywhere";
    EXPECT_EQ(button->text().toStdString(), "2");
    // Looks at the drawn pixels as well as the flag, since the flag could be set while the text
    // keeps its usual colour.
    EXPECT_TRUE(testing::readsInTone(*button, QColor(0xE0, 0x7B, 0x00), QPalette::ButtonText)) << "orange";

    // The panel is asked for only after presenting the button, and the null check stops the case
    // before the pointer is used.
    button->setPresented(true);
    ASSERT_NE(button->popover(), nullptr);
    EXPECT_TRUE(shown(button->popover()->attentionLine()));
    EXPECT_EQ(button->popover()->attentionLabel()->text().toStdString(), "1 need attention");
}

TEST(CloudTasksPopover, TheCurrentCardFirstThenTheOtherProjects) {
    TaskWorld world;
    VideoEditProject& p1 = world.registry.primary();
    VideoEditProject& p2 = world.openProject("Second", true);
    VideoEditProject& p3 = world.openProject("Third", false);
    // Counts calls of the close callback. Both panels below share it, but only the second one has
    // its buttons clicked.
    int closed = 0;
    {
        // Tasks only elsewhere: this project's own card is made from the project.
        world.status(p2, "In two");
        tasktest::settle();
        CloudTasksPopover panel(p1, world.services(), [&] { ++closed; });
        ASSERT_NE(panel.currentCard(), nullptr);
        // The current card must carry the identity of p1 although the grouping has no entry for
        // it: short ID, title and generation come from the project, and the summary is empty.
        EXPECT_EQ(panel.currentCard()->group().owner.shortID, world.registry.shortID(p1));
        EXPECT_EQ(panel.currentCard()->group().owner.title, p1.displayName());
        EXPECT_EQ(panel.currentCard()->group().owner.generation, p1.documentGeneration());
        EXPECT_TRUE(panel.currentCard()->group().summary.ids.empty());
        EXPECT_TRUE(shown(panel.othersRow()));
        EXPECT_EQ(panel.othersLabel()->text().toStdString(), "Other projects · 1");
    }
    // "In two" is the only run so far, so removing the front one leaves the second project without
    // tasks before the next panel is built.
    world.generations.remove(world.generations.runs().front().get());
    world.status(p1, "Mine");
    tasktest::settle();
    {
        CloudTasksPopover panel(p1, world.services(), [&] { ++closed; });
        EXPECT_FALSE(shown(panel.othersRow())) << "tasks only in this project";
        EXPECT_TRUE(panel.otherCards().empty());
        EXPECT_LE(panel.sizeHint().height(), CloudTasksPopover::kMaxHeight);
        EXPECT_EQ(panel.sizeHint().width(), CloudTasksPopover::kWidth);

        // Others appear while it is open, in grouping order, folded.
        world.status(p3, "Three a");
        world.status(p2, "Two a");
        world.status(p3, "Three b");
        tasktest::settle();
        ASSERT_EQ(panel.otherCards().size(), 2u);
        EXPECT_EQ(panel.otherCards()[0]->group().owner.generation, p3.documentGeneration());
        EXPECT_EQ(panel.otherCards()[1]->group().owner.generation, p2.documentGeneration());
        EXPECT_EQ(panel.othersLabel()->text().toStdString(), "Other projects · 2");
        // The others' count leaves out this project: two tasks of the third and one of the second.
        // The badge adds "Mine" and reads 4.
        EXPECT_EQ(panel.othersCountLabel()->text().toStdString(), "3 tasks");
        EXPECT_EQ(panel.badge()->text().toStdString(), "4");
        EXPECT_EQ(panel.countsLabel()->text().toStdString(), "0 in queue · 4 in progress");
        EXPECT_EQ(panel.creditsLabel()->text().toStdString(), "Quote pending");
        EXPECT_FALSE(shown(panel.attentionLine()));
        // Keeps the pointer to compare it after the next update. A panel that rebuilt its cards
        // would lose the unfolded state, even with equal contents.
        CloudTaskProjectCard* unfolded = panel.otherCards()[0];
        unfolded->toggleExpanded();
        world.status(p2, "Two b");
        tasktest::settle();
        EXPECT_EQ(panel.otherCards()[0], unfolded) << "a card keeps its place and its folding";
        EXPECT_TRUE(unfolded->isExpanded());
        EXPECT_FALSE(panel.otherCards()[1]->isExpanded());

        panel.closeButton()->click();
        EXPECT_EQ(closed, 1);
        unfolded->openButton()->click();
        EXPECT_EQ(closed, 2) << "opening a project from a card closes the panel";
    }
}

TEST(CloudTasksPopover, TakesTheHeightItNeedsUpTo600) {
    TaskWorld world;
    VideoEditProject& p1 = world.registry.primary();
    world.status(p1, "One");
    tasktest::settle();
    CloudTasksPopover panel(p1, world.services(), [] {});
    panel.show();
    tasktest::settle();
    EXPECT_EQ(panel.width(), CloudTasksPopover::kWidth);
    // The height with one task is the reference for the end of the case, and must lie below the
    // limit or the growth would prove nothing.
    const int few = panel.height();
    EXPECT_LT(few, CloudTasksPopover::kMaxHeight);
    for (int i = 0; i < 20; ++i) world.status(p1, "Task " + std::to_string(i));
    tasktest::settle();
    EXPECT_EQ(panel.height(), CloudTasksPopover::kMaxHeight) << "the rest scrolls";
    // Walks a copy of the list, because remove() changes the original while the loop would still
    // be going through it.
    for (const auto& run : std::vector(world.generations.runs()))
        if (run->title() != "One") world.generations.remove(run.get());
    tasktest::settle();
    EXPECT_EQ(panel.height(), few) << "and shrinks again";
}

TEST(CloudTasksButton, ThePanelClosesWhenTheLastTaskIsDismissed) {
    TaskWorld world;
    VideoEditProject& p1 = world.registry.primary();
    QToolBar bar;
    auto* button = new CloudTasksButton(p1, world.services(), &bar);
    bar.addWidget(button);
    bar.show();
    auto run = world.status(p1, "Only");
    run->setIssue("Refused.");
    tasktest::settle();
    button->setPresented(true);
    ASSERT_TRUE(button->isPresented());
    auto rows = button->popover()->currentCard()->rows();
    ASSERT_EQ(rows.size(), 1u);
    // The cast is unchecked. It holds because the only listed task is a generation run, not an
    // upscale.
    static_cast<CloudGenerationTaskRow*>(rows.front())->dismiss();
    tasktest::settle();
    EXPECT_FALSE(button->isPresented());
    EXPECT_FALSE(button->isShown());
    EXPECT_FALSE(button->isVisible());
}

// A closed project is deleted before its window's toolbar: a task listed in between must not
// draw the button of a project that is gone, and its open panel goes with the project.
TEST(CloudTasksButton, OutlivesItsClosedProject) {
    TaskWorld world;
    VideoEditProject& p1 = world.registry.primary();
    VideoEditProject& p2 = world.openProject("Second", true);
    QToolBar bar;
    auto* button = new CloudTasksButton(p2, world.services(), &bar);
    bar.addWidget(button);
    bar.show();
    world.status(p2, "Mine");
    tasktest::settle();
    button->setPresented(true);
    ASSERT_TRUE(button->isPresented());

    // From here on p2 refers to a deleted project and must not be used, while the button lives on
    // in the toolbar.
    ASSERT_TRUE(world.registry.close(p2));
    tasktest::settle();
    EXPECT_FALSE(button->isPresented());
    // A new task in another project changes the list and would normally bring the button up.
    world.status(p1, "Elsewhere");
    tasktest::settle();
    EXPECT_FALSE(button->isShown());
    EXPECT_FALSE(button->isVisible());
    button->setPresented(true);
    EXPECT_FALSE(button->isPresented()) << "no panel for a project that is gone";
}

}  // namespace
}  // namespace tavlen
