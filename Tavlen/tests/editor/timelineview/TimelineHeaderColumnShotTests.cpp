// A look at the header column as a person sees it: with TAVLEN_HEADER_SHOTS naming a folder,
// the column of a project with a main track, two overlay lanes and an audio lane is shown in a
// window on the running X server and the screen is written there once per colour theme
// (run under xvfb-run with a window manager). Without the variable the case does nothing.

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineHeaderColumn.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/tests/editor/QtTestApp.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

TEST(HeaderColumnShot, ClassicAndForest) {
    const QString folder = qEnvironmentVariable("TAVLEN_HEADER_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "TAVLEN_HEADER_SHOTS names no folder";
    testing::app();
    VideoEditProject project;
    TimelineState s;
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.sourceDuration = 4;
    s.mainClips.push_back(c);
    for (int i = 0; i < 2; ++i) {
        EditLane lane;
        lane.clips.push_back(c);
        s.overlayTracks.push_back(lane);
    }
    EditLane audio;
    audio.clips.push_back(c);
    audio.volume = 0.5;
    s.audioTracks.push_back(audio);
    s.overlayTracks.edit(1).isHidden = true;
    project.setState(s);
    TimelineRowHeights heights;
    heights.lanes[s.audioTracks[0].id] = 40;
    project.setRowHeights(heights);

    TimelineInteraction state;
    state.viewportHeight = 300;
    QWidget window;
    window.setWindowTitle("Header column");
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* column = new TimelineHeaderColumn(project, state, &window);
    layout->addWidget(column);
    auto* rows = new QWidget(&window);
    rows->setFixedWidth(200);
    layout->addWidget(rows);
    window.resize(332, 300);
    window.move(20, 20);
    for (AppTheme theme : {AppTheme::classic, AppTheme::forest}) {
        AppThemeStore::shared().setThemeValue(theme);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, AppThemes::windowBackground(theme));
        window.setPalette(pal);
        window.setAutoFillBackground(true);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(400);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        const QString file = folder + "/header-" + QString::fromLatin1(AppThemes::rawValue(theme).data()) + ".png";
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }
    // Scrolled under the pinned ruler, with the top lane dragged half a row down.
    state.scrollGeometry.setOffset(QPointF(0, 20));
    const std::string top = column->rows()[1].id;
    column->laneDragChanged(top, 40, 30, 40);
    QTest::qWait(400);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/header-forest-dragging.png"));
    column->laneDragEnded(top);
}

}  // namespace
}  // namespace tavlen
