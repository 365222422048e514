// The cloud tasks button in a real editor toolbar and its panel, on a private X server with a
// window manager (the panel is a popup window of its own): no button without tasks, three
// running tasks, a failed one (the attention symbol, the count in orange), the panel with this
// project's card and two other projects' cards (one unfolded), and a row with its details open.
// Pictures of the whole screen are taken with ImageMagick's `import -window root` into
// TAVLEN_SHOTS/cloud-tasks (a temporary folder when unset).
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskProjectCard.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskRow.h"
#include "Tavlen/cloud/tasks/ui/CloudTasksButton.h"
#include "Tavlen/cloud/tasks/ui/CloudTasksPopover.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/editor/toolbar/WorkbenchServices.h"
#include "Tavlen/tests/cloud/tasks/CloudTaskViewsTestSupport.h"
#include "Tavlen/tests/editor/timelineview/TimelineXSession.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "Tavlen/tests/editor/widgets/ToneInkMatch.h"

#include <QAction>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using tasktest::TaskWorld;

TEST(CloudTasksOnXSession, RunsUnderXvfbWithOpenbox) {
    if (testing::insideXSession()) GTEST_SKIP() << "inside the session already";
    ORVIK_REQUIRE_TOOL("Xvfb");
    ORVIK_REQUIRE_TOOL("openbox");
    ORVIK_REQUIRE_TOOL("import");
    testing::XSession session;
    ASSERT_TRUE(session.start("1280x800x24")) << session.error;
    EXPECT_EQ(session.runChild("CloudTasksOnX.*"), 0) << "the cases of CloudTasksOnX failed under " << session.display();
}

std::filesystem::path shotsFolder() {
    const QByteArray env = qgetenv("TAVLEN_SHOTS");
    const std::filesystem::path folder = env.isEmpty() ? std::filesystem::temp_directory_path() / "orvik-cloud-task-shots"
                                                       : std::filesystem::path(env.toStdString()) / "cloud-tasks";
    std::filesystem::create_directories(folder);
    return folder;
}

// Lets layout and painting settle (and the X server take the pixels), then the whole screen.
void shoot(const std::string& name) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) tavlen::testing::turnEvents(20);
    const std::filesystem::path file = shotsFolder() / (name + ".png");
    const int status = QProcess::execute("import", {"-window", "root", QString::fromStdString(file.string())});
    EXPECT_EQ(status, 0) << "import could not take " << file;
    EXPECT_TRUE(std::filesystem::exists(file));
}

QAction* actionOf(QToolBar& bar, QWidget* widget) {
    for (QAction* a : bar.actions())
        if (bar.widgetForAction(a) == widget) return a;
    return nullptr;
}

TEST(CloudTasksOnX, TheToolbarButtonAndItsPanel) {
    if (!testing::insideXSession()) GTEST_SKIP() << "runs inside CloudTasksOnXSession's X session";
    testing::ensureSessionApplication();
    TaskWorld world;
    world.now = std::chrono::system_clock::now();
    VideoEditProject& p1 = world.registry.primary();
    ASSERT_TRUE(p1.saveAs(world.folder / "City Walk.orvik"));
    VideoEditProject& beach = world.openProject("Beach Trip", true);
    VideoEditProject& wedding = world.openProject("Wedding Film", false);

    QWidget window;
    window.setWindowTitle("City Walk");
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    WorkbenchServices services;
    services.makeCloudTasksButton = CloudTasksButton::maker(world.services());
    VideoEditWorkbenchToolbar::Switches switches{[] { return true; }, [](bool) {}, [] {}};
    auto* bar = new VideoEditWorkbenchToolbar(p1, switches, services, &window);
    column->addWidget(bar);
    auto* canvas = new QLabel(&window);
    canvas->setMinimumHeight(600);
    canvas->setAutoFillBackground(true);
    QPalette dark = canvas->palette();
    dark.setColor(QPalette::Window, QColor(24, 24, 26));
    canvas->setPalette(dark);
    column->addWidget(canvas, 1);
    window.resize(1180, 720);
    bar->setAvailableWidth(1180);
    window.move(50, 20);
    window.show();
    ASSERT_TRUE(tasktest::pumpUntil([&] { return window.isVisible(); }));
    auto* button = qobject_cast<CloudTasksButton*>(bar->cloudTasksButton());
    ASSERT_NE(button, nullptr);
    tasktest::settle();
    EXPECT_FALSE(button->isVisible()) << "no task: no button";
    EXPECT_FALSE(actionOf(*bar, button)->isVisible());
    shoot("toolbar-0-no-tasks");

    // Three running tasks of this project: processing for 2:05, uploading, an upscale in the queue.
    auto fox = world.status(p1, "A red fox crossing a snowy street at dawn");
    fox->setCredits(12);
    fox->setPhase(CloudJobPhase::processing(), 180, world.now - std::chrono::seconds(125));
    auto rain = world.status(p1, "Rain on a tin roof", CloudTaskMediaKind::audio, "Stable Audio 2");
    rain->setCredits(3.5);
    rain->setPhase(CloudJobPhase::uploading(0.42), 60, world.now);
    auto harbour = world.job(p1, "Harbour at night", 48);
    TaskWorld::setState(*harbour, UpscaleJob::Running{{CloudJobPhase::queued(3), world.now, 240}});
    ASSERT_TRUE(tasktest::pumpUntil([&] { return button->isVisible(); }));
    EXPECT_EQ(button->text().toStdString(), "3");
    EXPECT_FALSE(button->showsAttention());
    shoot("toolbar-1-three-running");

    // One fails: the attention symbol and an orange count.
    auto poster = world.status(p1, "Poster of the old town", CloudTaskMediaKind::image, "Imagen 4");
    poster->setCredits(2);
    poster->setIssue("Pellam refused the prompt: it names a real person.");
    ASSERT_TRUE(tasktest::pumpUntil([&] { return button->showsAttention(); }));
    EXPECT_EQ(button->text().toStdString(), "3");
    EXPECT_TRUE(testing::readsInTone(*button, QColor(0xE0, 0x7B, 0x00), QPalette::ButtonText)) << "orange";
    shoot("toolbar-2-failed");

    // Two other projects with tasks; the panel opens under the button.
    auto beachJob = world.job(beach, "Waves at sunset", 36);
    TaskWorld::setState(*beachJob, UpscaleJob::Running{{CloudJobPhase::processing(), world.now - std::chrono::seconds(61), 300}});
    auto beachVoice = world.status(beach, "Narration for the opening", CloudTaskMediaKind::audio, "ElevenLabs v3");
    beachVoice->setPhase(CloudJobPhase::queued(), {}, world.now);
    auto vows = world.status(wedding, "Slow dolly over the vows", CloudTaskMediaKind::video, "Kling 2.1");
    vows->setCredits(20);
    vows->setPhase(CloudJobPhase::downloading(0.8), 120, world.now);
    // The sound is done meanwhile: its item leaves the list.
    world.generations.ended(rain.get());
    tasktest::settle();
    button->click();
    ASSERT_TRUE(tasktest::pumpUntil([&] { return button->popoverWindow() && button->popoverWindow()->isVisible(); }));
    CloudTasksPopover* panel = button->popover();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->otherCards().size(), 2u);
    EXPECT_EQ(panel->othersLabel()->text().toStdString(), "Other projects · 2");
    EXPECT_EQ(panel->currentCard()->rows().size(), 3u);
    EXPECT_TRUE(panel->otherCards()[0]->rows().empty()) << "folded";
    panel->otherCards()[1]->toggleExpanded();
    EXPECT_EQ(panel->otherCards()[1]->rows().size(), 1u);
    EXPECT_EQ(panel->otherCards()[1]->openButton()->text().toStdString(), "Open this project");
    EXPECT_LE(button->popoverWindow()->height(), CloudTasksPopover::kMaxHeight + ToolbarPopover::kArrowHeight + 2);
    shoot("panel-3-three-projects");

    // A finished upscale with its details open: Compare… and Dismiss.
    button->setPresented(false);
    UpscaleOutcome outcome;
    outcome.creditsCharged = 46;
    TaskWorld::setState(*harbour, UpscaleJob::Done{}, outcome);
    world.generations.ended(fox.get());
    tasktest::settle();
    button->click();
    ASSERT_TRUE(tasktest::pumpUntil([&] { return button->popoverWindow() && button->popoverWindow()->isVisible(); }));
    panel = button->popover();
    CloudTaskRow* done = nullptr;
    for (CloudTaskRow* row : panel->currentCard()->rows())
        if (row->fields().title == "Harbour at night") done = row;
    ASSERT_NE(done, nullptr);
    done->toggleDetails();
    tasktest::settle();
    EXPECT_TRUE(done->detailsBox()->findChild<QPushButton*>("cloud-task-compare")->isVisible());
    EXPECT_TRUE(done->detailsBox()->findChild<QPushButton*>("cloud-task-dismiss")->isVisible());
    shoot("panel-4-row-details");
    auto* scroll = panel->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "everything fits: nothing to scroll";
    button->setPresented(false);
    tasktest::settle();
}

}  // namespace
}  // namespace tavlen
