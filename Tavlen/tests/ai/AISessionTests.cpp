/*
 * Tests how an AI session decides what the user sees of its edits: the view mode of a project,
 * whether its editor was already shown, and how a reveal moves selection, playhead and timeline
 * scroll. The fixture tests act on the registry's primary project under its short id. The scroll
 * rule is first checked as plain arithmetic, then through a real scroll area attached to the
 * project.
 */
#include "AIBridgeTestSupport.h"

#include "Tavlen/ai/AISession.h"
#include "Tavlen/editor/OpenProjects.h"
#include "Tavlen/editor/TimelineScrollGeometry.h"
#include "Tavlen/editor/VideoEditProject.h"

#include <gtest/gtest.h>

#include <QScrollArea>

namespace tavlen {
namespace {

using ViewMode = AISession::ViewMode;

class AISessionTest : public ::testing::Test {
protected:
    void SetUp() override { testing::eventLoop(); }
    VideoEditProject& project() { return registry.primary(); }
    std::string id() { return registry.shortID(project()); }

    OpenProjects registry;
    AISession session;
};

TEST_F(AISessionTest, ViewModesReadTheirRawTextsAndDefaultToVisible) {
    EXPECT_EQ(AISession::viewModeFromRaw("visible"), ViewMode::visible);
    EXPECT_EQ(AISession::viewModeFromRaw("background"), ViewMode::background);
    // Raw texts match by exact case, and an unknown one gives no mode instead of a default.
    EXPECT_EQ(AISession::viewModeFromRaw("Background"), std::nullopt);
    EXPECT_EQ(session.projectView("p9"), ViewMode::visible);

    session.setSessionView("s", ViewMode::background);
    session.adoptSessionView("p2", "s");
    // Session "other" never had a view set, so p3 stays at the visible default.
    session.adoptSessionView("p3", "other");
    EXPECT_EQ(session.projectView("p2"), ViewMode::background);
    EXPECT_EQ(session.projectView("p3"), ViewMode::visible);
    session.forgetProject("p2");
    EXPECT_EQ(session.projectView("p2"), ViewMode::visible);
}

TEST_F(AISessionTest, AnEditorIsMarkedShownOncePerSessionAndDocument) {
    EXPECT_TRUE(session.markShown("s1", id(), project()));
    EXPECT_FALSE(session.markShown("s1", id(), project()));
    EXPECT_TRUE(session.markShown("s2", id(), project()));
    // The id stays the same but the document is a new one, so the earlier mark for s1 no longer
    // counts.
    project().startNewDocumentGeneration();
    EXPECT_TRUE(session.markShown("s1", id(), project()));
    EXPECT_FALSE(session.markShown("s1", id(), project()));
}

TEST_F(AISessionTest, ARevealSelectsTheItemsAndMovesThePlayheadUnlessInTheBackground) {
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
    // From here the last argument of revealEdit decides: the same items change nothing with false
    // and are applied with true.
    session.setProjectView(id(), ViewMode::background);
    session.revealEdit(items, project(), id(), false);
    EXPECT_EQ(project().selection(), marked);
    EXPECT_EQ(project().playheadTime(), 0);

    // The seek tool's reveal acts in the background too, and replaces the whole selection.
    session.revealEdit(items, project(), id(), true);
    EditSelection expected;
    expected.clipIDs = {clip};
    expected.subtitleCueIDs = {cue};
    EXPECT_EQ(project().selection(), expected);
    EXPECT_EQ(project().playheadTime(), 2.5);
}

TEST(AISessionScroll, TheTimelineScrollsOnlyWhenTheTimeIsNearOrPastAnEdge) {
    // x is the position of the time in the content, left the current scroll offset and width the
    // visible part; an empty target means no scrolling.
    struct Case {
        double x, left, width;
        std::optional<double> target;
    };
    // A target puts x at 15 % of the width: 950 - 150 = 800, while 120 - 150 = -30 is clamped to
    // 0. The right margin is 8 %, so at width 1000 a time 920 from the left edge still stays put.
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
    // Without frame and scroll bars the visible part is exactly the 1000 pixels the numbers below
    // count on.
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setFixedSize(20000, 100);
    area->setWidget(content);
    area->resize(1000, 100);
    window.resize(1000, 100);
    window.show();
    // Lets the pending show and layout events run, so the scroll area has its real size and range
    // before the reveal.
    QCoreApplication::processEvents();
    TimelineScrollGeometry geometry;
    geometry.attach(area, &project());

    AIEditReveal reveal;
    // Dividing by the scale puts the time at pixel 950 whatever the zoom, so the offset becomes
    // 950 - 150 = 800.
    reveal.time = 950 / project().pixelsPerSecond();
    session.revealEdit(reveal, project(), id(), false);
    EXPECT_NEAR(geometry.offset().x(), 800, 1);
    // Pixel 1300 is 500 into the view that now starts at 800, well between the margins, so the
    // offset stays.
    reveal.time = 1300 / project().pixelsPerSecond();
    session.revealEdit(reveal, project(), id(), false);
    EXPECT_NEAR(geometry.offset().x(), 800, 1);
    // The project belongs to the fixture and outlives the local window, so the area is detached
    // before it is destroyed.
    geometry.attach(nullptr, &project());
}

}  // namespace
}  // namespace tavlen
