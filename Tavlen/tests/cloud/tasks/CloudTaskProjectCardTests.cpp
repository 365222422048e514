// The project cards of the cloud tasks panel: the current one open, the others folding, their
// captions and open button decided from the open projects at every drawing.
#include "Tavlen/cloud/tasks/ui/CloudTaskProjectCard.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskRow.h"
#include "Tavlen/tests/cloud/tasks/CloudTaskViewsTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using tasktest::TaskWorld;

// Settles before it reads the grouping, so a test can add or change a task and ask for the group
// right away. The lookup goes by document generation. A reference cannot stand for a missing
// group, so that case throws and ends the test there.
const CloudTaskGroup& groupOf(TaskWorld& world, const VideoEditProject& project) {
    tasktest::settle();
    const CloudTaskGroup* group = world.activity.grouping().group(project.documentGeneration());
    if (!group) throw std::runtime_error("the project has no group");
    return *group;
}

// Asks isHidden(), which looks at the widget's own state: the cards here are never put on screen,
// so isVisible() would be false for each of their children. Null counts as not shown, which lets a
// test pass a control the card did not build.
bool shown(const QWidget* w) { return w && !w->isHidden(); }
std::string words(const QLabel* l) { return shown(l) ? l->text().toStdString() : std::string("<none>"); }
std::string words(const QPushButton* b) { return shown(b) ? b->text().toStdString() : std::string("<none>"); }

TEST(CloudTaskProjectCard, TheCurrentCardShowsItsRowsWithoutChevronCaptionOrButton) {
    TaskWorld world;
    VideoEditProject& p1 = world.registry.primary();
    // One generation and one upscale job, so both kinds of task have to land in the same group to
    // give two rows and the count of 2.
    world.status(p1, "Fox");
    world.job(p1, "Harbour");
    // The second argument marks the card as the current project's. Such a card has no folding
    // controls at all: their accessors return null, not a hidden widget, so code that uses them
    // must check first.
    CloudTaskProjectCard card(groupOf(world, p1), true, world.services(), [] {});
    EXPECT_EQ(card.rows().size(), 2u) << "no click needed";
    EXPECT_EQ(card.header(), nullptr) << "the header is not a control";
    EXPECT_EQ(card.chevron(), nullptr);
    EXPECT_EQ(card.statusCaption(), nullptr);
    EXPECT_EQ(card.openButton(), nullptr);
    EXPECT_EQ(card.title().toStdString(), p1.displayName());
    EXPECT_EQ(words(card.countLabel()), "2 tasks");
    EXPECT_FALSE(shown(card.emptyNote()));
    EXPECT_EQ(words(card.findChild<QLabel*>("cloud-task-current-label")), "Current project");
}

TEST(CloudTaskProjectCard, AnotherProjectsCardFoldsAndOffersToBringItForward) {
    TaskWorld world;
    // The flag decides whether the project gets a window. That alone separates the two cases
    // below, in caption, in button text and in how the project is brought forward.
    VideoEditProject& background = world.openProject("Background", false);
    VideoEditProject& windowed = world.openProject("Windowed", true);
    world.status(background, "Owl");
    world.status(windowed, "Cat");
    struct Case {
        const char* what;
        VideoEditProject* project;
        const char* caption;
        const char* button;
    };
    for (const Case& c : {Case{"open without a window", &background, "Background project", "Open this project"},
                          Case{"open in a window", &windowed, "<none>", "Switch to this project"}}) {
        int opened = 0;
        CloudTaskProjectCard card(groupOf(world, *c.project), false, world.services(), [&] { ++opened; });
        // The header's name joins the short ID and the document generation, while the open button
        // further down is named by the short ID alone. A change to either pattern breaks lookups
        // by object name.
        const std::string id = "cloud-task-project-" + world.registry.shortID(*c.project) + "-" +
                               std::to_string(c.project->documentGeneration());
        ASSERT_NE(card.header(), nullptr);
        EXPECT_EQ(card.header()->objectName().toStdString(), id) << c.what;
        EXPECT_EQ(card.header()->property("accessibilityValue").toString().toStdString(), "Collapsed") << c.what;
        EXPECT_TRUE(card.rows().empty()) << c.what << ": collapsed, only the header";
        EXPECT_FALSE(shown(card.openButton())) << c.what;
        EXPECT_EQ(words(card.statusCaption()), c.caption) << c.what;
        EXPECT_EQ(card.title().toStdString(), c.project->displayName()) << c.what;

        card.header()->click();
        EXPECT_EQ(card.header()->property("accessibilityValue").toString().toStdString(), "Expanded") << c.what;
        EXPECT_EQ(card.rows().size(), 1u) << c.what;
        EXPECT_EQ(words(card.openButton()), c.button) << c.what;
        EXPECT_EQ(card.openButton()->objectName().toStdString(), "cloud-task-open-" + world.registry.shortID(*c.project));

        // Opening the project may already have recorded it as shown, and its window may be
        // visible. Clearing the list and hiding the window first means that only this click can
        // satisfy the check below.
        world.shown.clear();
        if (world.windows.count(c.project)) world.windows.at(c.project)->window()->hide();
        card.openButton()->click();
        EXPECT_EQ(opened, 1) << c.what << ": the panel's closing action first";
        // A window made for it, or its window shown.
        const bool brought = (!world.shown.empty() && world.shown.back() == c.project) ||
                             (world.windows.count(c.project) && world.windows.at(c.project)->window()->isVisible());
        EXPECT_TRUE(brought) << c.what << ": then the project comes to the front";
    }
}

TEST(CloudTaskProjectCard, AProjectClosedMeanwhileShowsItsOwnersTitleAndTheButtonDoesNothing) {
    TaskWorld world;
    VideoEditProject& other = world.openProject("Gone soon", true);
    world.status(other, "Owl");
    int opened = 0;
    CloudTaskProjectCard card(groupOf(world, other), false, world.services(), [&] { ++opened; });
    card.toggleExpanded();
    ASSERT_TRUE(shown(card.openButton()));
    // The group's owner record carries its own copy of the title to compare with, read before the
    // close. The card has to take its name from there once the registry no longer has the project.
    const std::string title = card.group().owner.title;

    // Closing it while the card shows: pressing its button now must not reach a project.
    ASSERT_TRUE(world.registry.close(other));
    tasktest::settle();
    world.shown.clear();
    // Runs the button's action directly, so the result does not depend on whether a redraw has
    // already hidden the button. The action must look for the project at the moment of the press
    // and give up before the panel's closing callback, which is why opened stays 0.
    card.openThisProject();
    EXPECT_EQ(opened, 0) << "nothing, and not the panel's close either";
    EXPECT_TRUE(world.shown.empty());
    EXPECT_EQ(card.title().toStdString(), title);
    EXPECT_EQ(words(card.statusCaption()), "Project closed");
    EXPECT_FALSE(shown(card.openButton()));
    EXPECT_EQ(card.rows().size(), 1u) << "its task still shows";
}

TEST(CloudTaskProjectCard, CountsAttentionAndTheNoteOfAGroupWithoutTasks) {
    TaskWorld world;
    VideoEditProject& p1 = world.registry.primary();
    // Put together by hand, because groupOf() throws when the grouping has no group for a project.
    CloudTaskGroup none{world.owner(p1), CloudTaskSummary(std::vector<CloudTaskSummary::Entry>{})};
    CloudTaskProjectCard empty(none, true, world.services(), [] {});
    EXPECT_EQ(words(empty.emptyNote()), "No generation tasks in this project");
    // The check goes to the label's parent, since hiding a parent does not make isHidden() true
    // for its child.
    EXPECT_FALSE(shown(empty.attentionLabel()->parentWidget())) << "an attention count of 0 shows no label";
    VideoEditProject& other = world.openProject("Other", true);
    CloudTaskGroup otherNone{world.owner(other), CloudTaskSummary(std::vector<CloudTaskSummary::Entry>{})};
    CloudTaskProjectCard folded(otherNone, false, world.services(), [] {});
    // This card starts folded, so it has to be expanded before its body can be judged.
    folded.toggleExpanded();
    EXPECT_EQ(words(folded.emptyNote()), "No generation tasks in this project") << "also when expanded";
    EXPECT_FALSE(shown(folded.openButton())) << "no tasks, no button";

    auto failedA = world.status(p1, "A");
    auto failedB = world.status(p1, "B");
    world.status(p1, "C");
    // An issue takes a run out of the active count without taking away its row. Of the three runs
    // two now need attention and one stays active, so the card shows "2 need attention", "1 tasks"
    // and three rows.
    failedA->setIssue("Refused.");
    failedB->setIssue("Refused.");
    CloudTaskProjectCard card(groupOf(world, p1), true, world.services(), [] {});
    EXPECT_TRUE(shown(card.attentionLabel()->parentWidget()));
    EXPECT_EQ(card.attentionLabel()->text().toStdString(), "2 need attention");
    EXPECT_EQ(words(card.countLabel()), "1 tasks") << "the active count";
    EXPECT_EQ(card.rows().size(), 3u);
}

TEST(CloudTaskProjectCard, ARowKeepsItsOpenDetailsAcrossDrawingsAndLeavesWithItsTask) {
    TaskWorld world;
    VideoEditProject& p1 = world.registry.primary();
    auto first = world.status(p1, "First");
    auto second = world.status(p1, "Second");
    second->setIssue("Refused.");
    CloudTaskProjectCard card(groupOf(world, p1), true, world.services(), [] {});
    ASSERT_EQ(card.rows().size(), 2u);
    // The pointer is compared after the next drawing. A card that built its rows anew would lose
    // the open details and leave this pointer dangling.
    CloudTaskRow* kept = card.rows()[0];
    kept->toggleDetails();
    // A phase change gives the group new content but the same tasks, so setGroup() has to update
    // the existing row in place.
    first->setPhase(CloudJobPhase::queued(2), {}, world.now);
    card.setGroup(groupOf(world, p1));
    ASSERT_EQ(card.rows().size(), 2u);
    EXPECT_EQ(card.rows()[0], kept) << "the same row";
    EXPECT_TRUE(kept->showsDetails());
    world.generations.remove(second.get());
    // The row goes with a group that no longer lists its task; a removed run must not leave a row
    // behind.
    card.setGroup(groupOf(world, p1));
    EXPECT_EQ(card.rows().size(), 1u);
}

}  // namespace
}  // namespace tavlen
