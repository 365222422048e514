/*
 * Puts a real timeline on screen and saves pictures of it, once inside the whole editor and once
 * alone with plain blocks for clips. The fixture makes short media files with ffmpeg and describes
 * them in one timeline state, which each test gives to its own project before the window is shown.
 * The editor test also checks that the view is wired to that project, its clock and its scroll
 * area; the other has no expectations and only leaves a picture.
 */
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/timelineview/TimelineHeaderColumn.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include "TimelineViewTestSupport.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

namespace {

// The call needs its full namespace: inside this unnamed namespace the bare name finds this
// function first and hides the one that takes a folder name.
fs::path shotFolder() { return tavlen::testing::shotFolder("orvik-timeline-view"); }

// `length` is entered as the source's duration and need not be the file's own: b.mp4 runs for 4 s,
// but its clip in the upper lane says 3.
EditClip clipOf(const fs::path& file, double start, double length, bool audio = false) {
    EditClip c;
    c.sourceURL = "file://" + file.string();
    c.sourceDuration = length;
    c.timelineStart = start;
    c.isAudioOnly = audio;
    return c;
}

// On screen when the session has one (xvfb with a window manager), else the window's own drawing.
QImage shoot(QWidget& window, const char* name) {
    // The result is not checked, so if the window is never exposed the picture is still taken
    // after the wait.
    waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    // Events keep being handled for 600 ms, so that late layout and repaints reach the picture.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 600) tavlen::testing::turnEvents(10);
    QImage image;
    // Window 0 means the whole screen, so the picture includes whatever else is showing there. On
    // other platforms the image stays null and the widget draws itself instead.
    if (QGuiApplication::platformName() == "xcb") image = window.screen()->grabWindow(0).toImage();
    if (image.isNull()) image = window.grab().toImage();
    image.save(QString::fromStdString((shotFolder() / name).string()));
    return image;
}

class TimelineViewShots : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        const fs::path dir = tmp.path();
        makeMedia({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24:duration=6", "-c:v", "libx264", "-pix_fmt", "yuv420p",
              (dir / "a.mp4").string()});
        makeMedia({"-f", "lavfi", "-i", "color=c=0x2060C0:size=320x180:rate=24:duration=4", "-c:v", "libx264", "-pix_fmt",
              "yuv420p", (dir / "b.mp4").string()});
        makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=9", (dir / "tone.m4a").string()});
        // The main track runs without a gap, 0 to 6 and 6 to 10. The overlay lanes leave gaps, and
        // their clips at 1.5 and 4 overlap in time, which is why they need two lanes.
        state.mainClips = {clipOf(dir / "a.mp4", 0, 6), clipOf(dir / "b.mp4", 6, 4)};
        EditLane upper, lower, sound;
        upper.clips = {clipOf(dir / "b.mp4", 1.5, 3)};
        lower.clips = {clipOf(dir / "a.mp4", 4, 2.5), clipOf(dir / "b.mp4", 7.5, 2)};
        sound.clips = {clipOf(dir / "tone.m4a", 0.5, 9, true)};
        state.overlayTracks = {upper, lower};
        state.audioTracks = {sound};
    }

    // The clips hold paths into this folder, so it has to live as long as the state that names
    // them.
    TempFolder tmp;
    TimelineState state;
};

TEST_F(TimelineViewShots, TheEditorShowsTheTimelineOfItsProject) {
    VideoEditProject project;
    project.setVideoEngineLocator([] { return std::nullopt; });
    project.setState(state);
    project.setPixelsPerSecond(80);
    InMemorySettingsStore settings;
    EditorServices services;
    services.settings = &settings;
    QMainWindow window;
    // The window takes ownership of the editor. The project, settings and services are declared
    // before the window, so they are destroyed after it and the editor never outlives what it
    // refers to.
    auto* editor = new VideoEditView(project, EditorHost::mainWindow, &project.clock(), services);
    window.setCentralWidget(editor);
    window.addToolBar(editor->workbenchToolbar());  // as the application's windows take it
    window.resize(1400, 900);
    window.show();
    project.clock().seek(3.2);

    auto* timeline = editor->findChild<VideoEditTimelineView*>();
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(&timeline->project(), &project);
    EXPECT_EQ(&timeline->clock(), &project.clock());
    EXPECT_FALSE(timeline->showsEmptyState());
    // The geometry is registered some time after the window is shown, so events have to run first.
    // The next line dereferences the result, hence the assert.
    ASSERT_TRUE(waitUntil([&] { return TimelineScrollGeometry::registered(&project) != nullptr; }));
    EXPECT_EQ(TimelineScrollGeometry::registered(&project)->scrollArea(), timeline->scrollArea());
    // Rows: ruler, two overlay lanes, the main track and the audio lane.
    int tracks = 0;
    // The ruler row has no slot and is not counted, which leaves 2 + 1 + 1 = 4 tracks.
    for (const TimelineRowSpec& r : timeline->layout().rows) tracks += r.slot ? 1 : 0;
    EXPECT_EQ(tracks, 4);
    shoot(window, "timeline-editor.png");
    // Called while the window and the project both still exist; they are destroyed when the test
    // returns.
    editor->disappear();
}

TEST_F(TimelineViewShots, TheRowsWithPlainBlocks) {
    VideoEditProject project;
    project.setState(state);
    project.setPixelsPerSecond(90);
    QWidget window;
    window.resize(1200, 330);
    auto* view = new PlainBlocksTimelineView(project, project.clock(), &window);
    // The window has no layout, so the view is given its size by hand. At 90 points per second the
    // playhead then stands at 4.4 * 90 = 396 and the hover line at 639, well apart in the picture.
    view->setGeometry(window.rect());
    window.show();
    project.clock().seek(4.4);
    project.clock().setPeekTime(7.1);
    shoot(window, "timeline-rows.png");
}

}  // namespace
