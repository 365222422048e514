/*
 * Tests how a session of AI calls shows its work to the user, driven through a real project
 * registry, real widgets and the Qt event loop. The view mode stored for a project decides whether
 * an edit reveal touches selection, playhead and scroll position, and marks kept per session,
 * project and document record which editors have been shown. The later tests open, find and
 * present windows; answers arrive through callbacks, so helpers process events until one comes or
 * a limit passes. The window action and the chosen section are shared by the whole process, so a
 * test must set or clear them before it relies on them.
 */
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QScrollArea>

#include <chrono>

namespace tavlen {
namespace {

using ViewMode = AISession::ViewMode;

// A QWidget needs the application object, and a widget member of a derived fixture is built before
// SetUp runs, so the event loop call has to stay in this constructor. Registry and session are
// built even earlier, before the constructor's body.
class AISessionTest : public ::testing::Test {
protected:
    // Before any widget of a derived fixture is made.
    AISessionTest() { testing::eventLoop(); }
    VideoEditProject& project() { return registry.primary(); }
    std::string id() { return registry.shortID(project()); }

    OpenProjects registry;
    // Declared after the registry and so destroyed before it.
    AISession session;
};

// Raw texts match by exact case, so "Background" gives no mode at all instead of falling back to
// visible. The fallback belongs to the lookup: a project nobody set, like p9, reads as visible.
TEST_F(AISessionTest, ViewModesReadTheirRawTextsAndDefaultToVisible) {
    EXPECT_EQ(AISession::viewModeFromRaw("visible"), ViewMode::visible);
    EXPECT_EQ(AISession::viewModeFromRaw("background"), ViewMode::background);
    EXPECT_EQ(AISession::viewModeFromRaw("Background"), std::nullopt);
    EXPECT_EQ(session.projectView("p9"), ViewMode::visible);

    session.setSessionView("s", ViewMode::background);
    // Adopting gives the project the mode stored for that session. The session "other" has none,
    // so p3 stays visible, and forgetting p2 takes it back to the default.
    session.adoptSessionView("p2", "s");
    session.adoptSessionView("p3", "other");
    EXPECT_EQ(session.projectView("p2"), ViewMode::background);
    EXPECT_EQ(session.projectView("p3"), ViewMode::visible);
    session.forgetProject("p2");
    EXPECT_EQ(session.projectView("p2"), ViewMode::visible);
}

// markShown both asks and records: it returns true only when the mark is new. Using it as a check
// therefore changes the state that later checks see.
TEST_F(AISessionTest, AnEditorIsMarkedShownOncePerSessionAndDocument) {
    EXPECT_TRUE(session.markShown("s1", id(), project()));
    EXPECT_FALSE(session.markShown("s1", id(), project()));
    EXPECT_TRUE(session.markShown("s2", id(), project()));
    // A new generation makes the same session and project count as not yet shown. Three marks have
    // been made by the count below, but the two of the old document are dropped, leaving one.
    project().startNewDocumentGeneration();
    EXPECT_TRUE(session.markShown("s1", id(), project()));
    EXPECT_FALSE(session.markShown("s1", id(), project()));
    // The earlier document's marks went with it; a closed project's go when it is forgotten,
    // and no other project's with them (p1 is no prefix of p10).
    EXPECT_EQ(session.shownMarks(), 1u);
    // The same project object under a longer id: if id() is "p1", this marks "p10". Forgetting
    // "p1" must leave that mark, which the final false confirms.
    EXPECT_TRUE(session.markShown("s1", id() + "0", project()));
    session.forgetProject(id());
    EXPECT_EQ(session.shownMarks(), 1u);
    EXPECT_FALSE(session.markShown("s1", id() + "0", project()));
}

TEST_F(AISessionTest, ARevealSelectsTheItemsAndMovesThePlayheadUnlessInTheBackground) {
    // Random ids that belong to nothing in the project; the reveal puts them into the selection as
    // given.
    const platform::Uuid clip = platform::Uuid::random();
    const platform::Uuid cue = platform::Uuid::random();
    EditSelection marked;
    marked.shapeIDs = {platform::Uuid::random()};
    project().setSelection(marked);

    // Only a time: the selection stays; a negative time seeks to the start.
    project().setPlayheadTime(5);
    AIEditReveal timeOnly;
    timeOnly.time = -3;
    session.revealEdit(timeOnly, project(), id(), false);
    EXPECT_EQ(project().playheadTime(), 0);
    EXPECT_EQ(project().selection(), marked);

    AIEditReveal items;
    items.clipIDs = {clip};
    items.subtitleCueIDs = {cue};
    items.time = 2.5;
    // With the project in the background and the last argument false, the reveal must change
    // neither selection nor playhead, although it carries both items and a time.
    session.setProjectView(id(), ViewMode::background);
    session.revealEdit(items, project(), id(), false);
    EXPECT_EQ(project().selection(), marked);
    EXPECT_EQ(project().playheadTime(), 0);

    // The seek tool's reveal acts in the background too, and replaces the whole selection.
    session.revealEdit(items, project(), id(), true);
    // Has no shape ids, so equality also proves that the shape marked at the start is no longer
    // selected.
    EditSelection expected;
    expected.clipIDs = {clip};
    expected.subtitleCueIDs = {cue};
    EXPECT_EQ(project().selection(), expected);
    EXPECT_EQ(project().playheadTime(), 2.5);
    EXPECT_EQ(project().clock().time(), 2.5) << "the preview's clock is what moves the playhead";
    EXPECT_FALSE(project().clock().isPlaying());
}

// At a width of 1000 the margin is 80 and the landing point 150 from the left edge. So x = 950
// passes 920 and gives 950 - 150 = 800, while x = 120 lies left of 100 + 80 = 180 and gives -30,
// clamped to 0. With left = 100 the right limit moves to 1020, so 1010 needs no scroll.
TEST(AISessionScroll, TheTimelineScrollsOnlyWhenTheTimeIsNearOrPastAnEdge) {
    struct Case {
        double x, left, width;
        std::optional<double> target;
    };
    const Case cases[] = {
        {950, 0, 1000, 800},        // past the right margin: lands at 15 % of the width
        {500, 0, 1000, std::nullopt},
        {920, 0, 1000, std::nullopt},  // exactly on the right margin
        {1010, 100, 1000, std::nullopt},
        {120, 100, 1000, 0},        // inside the left margin, clamped at the start
        {5000, 0, 80, std::nullopt},  // too narrow to scroll
    };
    for (const Case& c : cases)
        EXPECT_EQ(AISession::scrollTarget(c.x, c.left, c.width), c.target) << c.x << " in " << c.left << "+" << c.width;
}

TEST_F(AISessionTest, ARevealScrollsTheProjectsTimeline) {
    QWidget window;
    auto* area = new QScrollArea(&window);
    // Without a frame or scroll bars the viewport keeps the full width of 1000, on which the
    // expected offset depends.
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setFixedSize(20000, 100);
    // The scroll area takes ownership of the content, which is why it was made without a parent.
    area->setWidget(content);
    area->resize(1000, 100);
    window.resize(1000, 100);
    window.show();
    QCoreApplication::processEvents();
    TimelineScrollGeometry geometry;
    geometry.attach(area, &project());

    AIEditReveal reveal;
    // Dividing by the zoom gives the time drawn at x = 950, so the offset becomes 950 - 150 = 800
    // at whatever zoom the project starts with.
    reveal.time = 950 / project().pixelsPerSecond();
    session.revealEdit(reveal, project(), id(), false);
    EXPECT_NEAR(geometry.offset().x(), 800, 1);
    // The view now spans 800 to 1800 with margins at 880 and 1720; x = 1300 lies between them, so
    // the offset must not move.
    reveal.time = 1300 / project().pixelsPerSecond();
    session.revealEdit(reveal, project(), id(), false);
    EXPECT_NEAR(geometry.offset().x(), 800, 1);
    geometry.attach(nullptr, &project());
}

// The main window's coming and going, with the waits cut short.
class AIMainWindowTest : public AISessionTest {
protected:
    // The stored action outlives a single test, so it is emptied here and again in TearDown: the
    // lambdas put into it refer to locals and members of one test. The name given to the hidden
    // widget lets it be found as the main window once shown.
    void SetUp() override {
        AISessionTest::SetUp();
        AISession::Waits waits;
        waits.forOpeningAction = std::chrono::milliseconds(300);
        waits.forShownEditor = std::chrono::milliseconds(50);
        waits.forOpenedEditor = std::chrono::milliseconds(50);
        session.setWaits(waits);
        MainWindowAccess::openWindowAction() = {};
        main.setObjectName("main");
    }
    void TearDown() override { MainWindowAccess::openWindowAction() = {}; }

    // The outer optional tells whether the callback ran, the inner one whether it brought an
    // error. Assigning an empty error still fills the outer one, so success is a filled result
    // holding nothing, and a timeout is an empty result.
    std::optional<std::optional<AIToolError>> open(bool bringToFront) {
        std::optional<std::optional<AIToolError>> result;
        session.openMainWindow(project(), id(), bringToFront, [&](std::optional<AIToolError> error) { result = error; });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!result && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
        return result;
    }

    QWidget main;
};

// The fixture's own widget is named "main" but hidden, so the first lookup finds nothing. An
// unnamed visible window serves as a fallback, the settings window never does, and "main-2" wins
// over the unnamed one although that was shown first.
TEST_F(AIMainWindowTest, TheMainWindowIsFoundByItsNameAmongTheShownWindows) {
    QWidget settings;
    settings.setObjectName("SettingsWindow");
    settings.show();
    EXPECT_EQ(AISession::findMainWindow(), nullptr);
    QWidget other;
    other.show();
    EXPECT_EQ(AISession::findMainWindow(), &other);
    QWidget second;
    second.setObjectName("main-2");
    second.show();
    EXPECT_EQ(AISession::findMainWindow(), &second);
    // A closed window is hidden, not gone, and is not the main window any more.
    second.close();
    EXPECT_EQ(AISession::findMainWindow(), &other);
}

TEST_F(AIMainWindowTest, AClosedMainWindowIsOpenedThroughTheStoredAction) {
    // Starts from another section, so that finding videoEdit afterwards proves the call chose it.
    MainWindowState::shared().setSection(ToolSection::compress);
    bool opened = false;
    MainWindowAccess::openWindowAction() = [&] {
        opened = true;
        main.show();
    };
    // Even a project in the background gets its main window opened when it is asked for by this
    // call.
    session.setProjectView(id(), AISession::ViewMode::background);
    auto result = open(false);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(MainWindowState::shared().section(), ToolSection::videoEdit);

    // Open already: brought forward, the editor chosen, the action not needed.
    opened = false;
    MainWindowState::shared().setSection(ToolSection::burnIn);
    result = open(true);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_FALSE(opened);
    EXPECT_EQ(MainWindowState::shared().section(), ToolSection::videoEdit);
}

// SetUp left the action empty and the main widget hidden, so both ways to a window are missing.
// The callback must still run, this time with an error inside.
TEST_F(AIMainWindowTest, WithoutAWindowOrAWayToOpenOneTheCallFails) {
    auto result = open(true);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->message(), AISession::mainWindowClosedText());
}

TEST_F(AIMainWindowTest, PresentingThePrimaryRecordsItShownUnlessTheScreenIsRecorded) {
    main.show();
    AICallContext context;
    context.session = "s1";
    // True only if the callback ran and brought no error; a timeout counts as failure.
    auto present = [&](bool background) {
        std::optional<std::optional<AIToolError>> result;
        presentProjectWindow(registry, session, project(), background, context,
                             [&](std::optional<AIToolError> error) { result = error; });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!result && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
        return result && !*result;
    };
    // The background leaves the main window open.
    EXPECT_TRUE(present(true));
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(session.markShown("s2", id(), project()));

    bool recording = true;
    // The callback is asked again at each presentation, so changing the local flag later is enough
    // to end the recording.
    session.setScreenRecordingBusy([&] { return recording; });
    EXPECT_TRUE(present(false));
    // True means that neither the background presentation nor the one during recording marked s1.
    // The check itself now marks it, so a new document generation is needed before the next
    // presentation can be tested.
    EXPECT_TRUE(session.markShown("s1", id(), project()));
    project().startNewDocumentGeneration();
    recording = false;
    EXPECT_TRUE(present(false));
    EXPECT_FALSE(session.markShown("s1", id(), project()));

    // The error of a main window that cannot be opened is passed on.
    main.close();
    // A fresh session, so that the last check can show that a failed presentation leaves no mark.
    context.session = "s3";
    std::optional<std::optional<AIToolError>> failed;
    presentProjectWindow(registry, session, project(), false, context,
                         [&](std::optional<AIToolError> error) { failed = error; });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!failed && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
    ASSERT_TRUE(failed && *failed);
    EXPECT_EQ((*failed)->message(), AISession::mainWindowClosedText());
    EXPECT_TRUE(session.markShown("s3", id(), project()));
}

// A project window that closes as the shell's does: an AI at work keeps the project open.
class ClosingWindow : public QWidget, public ProjectWindowHost {
public:
    // Keeps references only, so registry and project must be alive whenever a close is reported.
    ClosingWindow(OpenProjects& registry, VideoEditProject& project, OpenProjects::ClosedCallback closed)
        : registry_(registry), project_(project), closed_(std::move(closed)) {}
    QWidget* window() override { return this; }
    QPoint show(bool, QPoint from) override {
        QWidget::show();
        return from;
    }
    // The second argument of the callback says whether the project stays open without its window.
    void closeWithoutAsking() override { closed_(project_, false); }
    void closeKeepingProject() override { closed_(project_, true); }

protected:
    // A close through Qt keeps the project only if the registry reports recent AI edits, unlike
    // the two calls above, which fix the answer themselves.
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        closed_(project_, registry_.hasRecentAIEdits(project_));
    }

private:
    OpenProjects& registry_;
    VideoEditProject& project_;
    OpenProjects::ClosedCallback closed_;
};

TEST_F(AIMainWindowTest, AnotherProjectInTheBackgroundLosesItsWindowButStaysOpen) {
    // Owns the windows; the registry receives plain pointers, so the entries must stay while it
    // uses them.
    std::vector<std::unique_ptr<ClosingWindow>> windows;
    registry.setWindowMaker([&](VideoEditProject& p, OpenProjects::ClosedCallback closed) {
        windows.push_back(std::make_unique<ClosingWindow>(registry, p, std::move(closed)));
        return windows.back().get();
    });
    // No recent AI edits: the background still takes the window away and keeps the project.
    registry.setAIActivity([](const VideoEditProject&) { return std::nullopt; });
    // The process id keeps test runs going on at the same time from sharing one file.
    const auto file = std::filesystem::temp_directory_path() / ("orvik-ai-window-" + std::to_string(::getpid()) + ".orvik");
    {
        VideoEditProject maker;
        ASSERT_TRUE(maker.saveAs(file));
    }
    VideoEditProject* other = nullptr;
    // Kept apart from the pointer because the callback may bring null, which must end the wait
    // too.
    bool done = false;
    registry.openProject(file, OpenProjects::Show::front, [&](VideoEditProject* p) {
        other = p;
        done = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
    ASSERT_TRUE(other);
    ASSERT_TRUE(registry.window(other));

    AICallContext context;
    std::optional<std::optional<AIToolError>> result;
    presentProjectWindow(registry, session, *other, true, context, [&](std::optional<AIToolError> e) { result = e; });
    // Checked without processing events: for a project other than the primary the callback has to
    // run before the call returns.
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(registry.window(other), nullptr);
    EXPECT_EQ(registry.project(registry.shortID(*other)), other);

    // Cleared so that the first answer cannot pass for the second.
    result.reset();
    presentProjectWindow(registry, session, *other, false, context, [&](std::optional<AIToolError> e) { result = e; });
    ASSERT_TRUE(result && !*result);
    ASSERT_TRUE(registry.window(other));
    EXPECT_TRUE(registry.window(other)->isVisible());
    registry.close(*other);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace tavlen
