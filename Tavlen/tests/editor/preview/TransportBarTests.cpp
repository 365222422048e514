/*
 * Checks that the transport bar and the preview column follow a real project, and that their
 * buttons act back on it. A test changes the project or the export callbacks, then reads the
 * widgets; a click or a menu choice goes the other way and is checked in the project's state. Most
 * bars are never shown on screen, so visibility is asked relative to the parent with isVisibleTo.
 * The test that measures widths does show its bar and runs the pending layout first.
 */
#include "Tavlen/editor/preview/TransportBar.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/PreviewColumnView.h"
#include "Tavlen/editor/preview/PreviewView.h"
#include "Tavlen/editor/preview/TransportControls.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QToolButton>

using namespace tavlen;
using tavlen::testing::helpLine;

namespace {

class Transport : public ::testing::Test {
protected:
    void SetUp() override { tavlen::testing::ensureApplication(); }

    static EditClip clip(double start, double length) {
        EditClip c;
        c.sourceURL = "/tmp/orvik-transport-missing.mp4";
        c.sourceDuration = length;
        c.timelineStart = start;
        return c;
    }

    VideoEditProject project;
};

// The label's second half is the timeline's length: 62.5 s is one minute and 2.5 s, so 1:02.5. The
// first half stays at zero, since a new clip does not move the playhead.
TEST_F(Transport, PlayIsDisabledOnAnEmptyTimelineAndTheDurationFollowsTheTimeline) {
    TransportBar bar(project);
    EXPECT_FALSE(bar.playButton().isEnabled());
    EXPECT_EQ(bar.timeLabel().text(), "0:00.0 / 0:00.0");
    // The state is copied, changed and handed back whole; editing the copy alone would not reach
    // the bar.
    TimelineState state = project.state();
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{clip(0, 62.5)});
    project.replaceState(state, false, false);
    EXPECT_TRUE(bar.playButton().isEnabled());
    EXPECT_EQ(bar.timeLabel().text(), "0:00.0 / 1:02.5");
}

TEST_F(Transport, TheRatioMenuShowsTheRenderSizeForAutoAndTheChosenRatioWithItsCheckmark) {
    TransportBar bar(project);
    project.setRenderSize({1080, 1920});
    EXPECT_EQ(bar.ratioMenuButton().text(), QStringLiteral("1080×1920"));
    EXPECT_EQ(helpLine(bar.ratioMenuButton()), "Canvas aspect ratio");
    QMenu* menu = bar.ratioMenuButton().menu();
    // Emitting the signal by hand stands in for opening the menu, which would need a real popup.
    // It is emitted again after the choice, before the checkmarks are read.
    emit menu->aboutToShow();
    QStringList titles;
    for (QAction* a : menu->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Auto", "16:9", "9:16", "4:3", "3:4", "1:1"}));
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    // Entry 5 is 1:1, the last of the six titles above. With a fixed ratio chosen, the button
    // shows the ratio in place of the render size.
    menu->actions()[5]->trigger();
    EXPECT_EQ(project.state().canvasRatio, CanvasRatio::square);
    EXPECT_EQ(bar.ratioMenuButton().text(), "1:1");
    emit menu->aboutToShow();
    for (int i = 0; i < 6; ++i) {
        QAction* item = menu->actions()[i];
        EXPECT_EQ(item->isChecked(), i == 5) << i;
        // The others show their title alone: no empty check box, no icon.
        EXPECT_EQ(item->isCheckable(), i == 5) << i;
        EXPECT_EQ(item->icon().isNull(), i != 5) << i;
    }
    // One undoable edit.
    project.undo();
    // A single undo brings Auto back, so the choice made exactly one undo step.
    EXPECT_EQ(project.state().canvasRatio, CanvasRatio::automatic);
}

TEST_F(Transport, ANoticeShowsWithItsFullTextAsTooltipUntilDismissed) {
    TransportBar bar(project);
    // The bar itself is never shown here, so isVisible would be false throughout; isVisibleTo
    // tells whether the label would appear with its bar.
    EXPECT_FALSE(bar.noticeLabel().isVisibleTo(&bar));
    EXPECT_FALSE(bar.dismissButton().isVisibleTo(&bar));
    EXPECT_FALSE(bar.importIndicator().isVisibleTo(&bar));
    // However long the notice (a path may take 4096 bytes), the help holds all of it.
    const std::string longPath = "/media/ada/" + std::string(4000, 'p') + "/Film.orvik";
    for (const std::string& notice :
         {std::string(300, 'w'), "Orvik could not save the new project to " + longPath + ".", std::string(2500, 'x') + " end"}) {
        SCOPED_TRACE(notice.size());
        project.setNotice(notice);
        EXPECT_TRUE(bar.noticeLabel().isVisibleTo(&bar));
        EXPECT_EQ(helpLine(bar.noticeLabel()).toStdString(), notice);
        EXPECT_LE(bar.noticeLabel().maximumWidth(), 420);
        // The label is capped at two lines of text plus 2 pixels, so a long notice cannot make the
        // bar taller; the rest can be read in the help.
        EXPECT_LE(bar.noticeLabel().maximumHeight(), QFontMetrics(bar.noticeLabel().font()).lineSpacing() * 2 + 2);
    }
    EXPECT_EQ(helpLine(bar.dismissButton()), "Dismiss this message");
    // The click clears the notice in the project, and the bar hides the label and the button in
    // answer to that change.
    bar.dismissButton().click();
    EXPECT_FALSE(project.notice().has_value());
    EXPECT_FALSE(bar.noticeLabel().isVisibleTo(&bar));
    EXPECT_FALSE(bar.dismissButton().isVisibleTo(&bar));
}

TEST_F(Transport, AShortNoticeTakesOneLineWhenTheBarHasRoomAndALongOneWrapsAt420) {
    TransportBar bar(project);
    bar.resize(1100, bar.sizeHint().height());
    bar.show();
    const QString shortText = QStringLiteral("Could not read video information from bad.mp4.");
    project.setNotice(shortText.toStdString());
    // The new text only posts a layout request. Handling the events and activating the layout
    // makes the geometry below current.
    QCoreApplication::processEvents();
    bar.layout()->activate();
    const QLabel& label = bar.noticeLabel();
    EXPECT_GE(label.width(), label.fontMetrics().horizontalAdvance(shortText));
    // Its dismiss button follows the text, not a wide empty block.
    EXPECT_LE(bar.dismissButton().geometry().left() - label.geometry().right(), 24);
    project.setNotice(std::string(300, 'w'));
    QCoreApplication::processEvents();
    bar.layout()->activate();
    // 300 wide letters need far more than 420 pixels, so the label ends exactly at its maximum
    // width.
    EXPECT_EQ(label.width(), 420);
}

TEST_F(Transport, StopShowsOnlyForAnExportOfThisVeryDocument) {
    TransportBar bar(project);
    EXPECT_FALSE(bar.stopButton().isVisibleTo(&bar));
    std::uint64_t exporting = project.documentGeneration();
    int cancels = 0;
    // The first callback says whether an export of the given generation is running, the second
    // cancels it. Both capture by reference, so the test can change the answer later.
    bar.setExportControl({[&exporting](std::uint64_t generation) { return generation == exporting; }, [&] { ++cancels; }});
    EXPECT_TRUE(bar.stopButton().isVisibleTo(&bar));
    EXPECT_EQ(helpLine(bar.stopButton()), "Stop");
    bar.stopButton().click();
    EXPECT_EQ(cancels, 1);
    exporting = project.documentGeneration() + 1;  // another document's export
    // The callback's answer changed without any signal, so the bar has to be told to ask again.
    bar.refreshExport();
    EXPECT_FALSE(bar.stopButton().isVisibleTo(&bar));
}

TEST_F(Transport, TheColumnShowsTheStartScreenOnlyForANewUntitledEmptyProject) {
    PreviewColumnView column(project);
    auto* start = new QLabel("start");
    column.setStartScreen(start);
    EXPECT_TRUE(column.isShowingStartScreen());
    TimelineState state = project.state();
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{clip(0, 2)});
    project.replaceState(state, false, false);
    EXPECT_FALSE(column.isShowingStartScreen());
    // The replacement above counts as one undo step, so undoing it empties the timeline and brings
    // the start screen back.
    project.undo();
    EXPECT_TRUE(column.isShowingStartScreen());

    auto* bar = new QLabel("missing");
    column.setMissingMediaBar(bar);
    EXPECT_FALSE(bar->isVisibleTo(&column));  // nothing is missing
    // The transport bar stays in the column even while the start screen is showing.
    EXPECT_TRUE(column.transportBar().isVisibleTo(&column));
}

}  // namespace
