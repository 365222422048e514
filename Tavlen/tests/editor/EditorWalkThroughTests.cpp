// The editor as a person meets it, on the real editor root view with its live preview: media
// made here with ffmpeg are added from the start screen, the preview plays and seeks, a clip is
// resized and moved onto the centre on the picture, and a text is added, typed inline and
// undone. Each step is grabbed to /tmp/orvik-e2e/ (TAVLEN_SHOTS names another folder).
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/canvas/ClipTransformCanvas.h"
#include "Tavlen/editor/canvas/TextHitGeometry.h"
#include "Tavlen/editor/canvas/TextInlineEditor.h"
#include "Tavlen/editor/canvas/TextOverlayCanvas.h"
#include "Tavlen/editor/preview/LivePreview.h"
#include "Tavlen/editor/preview/PreviewColumnView.h"
#include "Tavlen/editor/preview/PreviewView.h"
#include "Tavlen/editor/preview/TransportBar.h"
#include "Tavlen/editor/preview/TransportControls.h"
#include "Tavlen/editor/shell/VideoEditStartScreen.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/toolbar/TimelineToolbar.h"
#include "Tavlen/editor/toolbar/TimelineToolbarButtons.h"
#include "Tavlen/editor/toolbar/ToolbarControls.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/media/composition/BlackBaseVideoFactory.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/tooltips/InstantTooltipController.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/canvas/CanvasTestHost.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/audio/AudioOutput.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

namespace {

fs::path shotFolder() { return tavlen::testing::shotFolder("orvik-e2e"); }

// The add-media panel answers with the files made for the walk.
class ChosenFiles : public FakePanels {
public:
    std::vector<fs::path> files;
    std::vector<fs::path> chooseFilesToOpen(const OpenRequest& request, bool) override {
        openRequests.push_back(request);
        return files;
    }
};

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) tavlen::testing::turnEvents(5);
}

class EditorWalkThrough : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        const fs::path dir = tmp.path();
        moving = dir / "moving.mp4";
        red = dir / "red.mp4";
        green = dir / "green.mp4";
        makeMedia({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
              moving.string()});
        makeMedia({"-f", "lavfi", "-i", "color=c=red:size=640x360:rate=30:duration=1", "-c:v", "libx264", "-pix_fmt",
              "yuv420p", red.string()});
        makeMedia({"-f", "lavfi", "-i", "color=c=0x00C000:size=640x360:rate=30:duration=1", "-c:v", "libx264", "-pix_fmt",
              "yuv420p", green.string()});

        bases = std::make_unique<BlackBaseVideoFactory>(dir / "bases", mediatest::ffmpegPath());
        LivePreviewOptions options;
        options.audio.makeOutput = [] { return platform::audio::AudioOutput::silent(); };
        options.baseVideos = bases.get();
        panels = std::make_shared<ChosenFiles>();
        panels->files = {moving, red, green};
        ProjectServices services;
        services.makePreview = livePreview(options);
        services.panels = panels;
        services.settings = std::make_shared<InMemorySettingsStore>();
        const fs::path ffmpeg = mediatest::ffmpegPath();
        services.videoEngine = [ffmpeg] { return std::optional<fs::path>(ffmpeg); };
        project = std::make_unique<VideoEditProject>(std::move(services));

        EditorServices editor;
        editor.settings = &settings;
        window = std::make_unique<QMainWindow>();
        view = new VideoEditView(*project, EditorHost::mainWindow, &project->clock(), editor);
        window->setCentralWidget(view);
        window->addToolBar(view->workbenchToolbar());
        window->resize(1400, 900);
    }
    void TearDown() override {
        if (view) view->disappear();
        window.reset();
        waitUntil([&] { return project->pendingWork() == 0 && project->importingCount() == 0; });
        project.reset();
    }

    QImage shoot(const char* name) {
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        image.save(QString::fromStdString((shotFolder() / name).string()));
        return image;
    }
    PreviewView& preview() const { return view->previewColumn()->previewView(); }
    // A point of the picture (canvas points from its top-left) in the preview's coordinates.
    QPointF onPicture(QPointF p) const { return preview().canvasGeometry().videoRect.topLeft() + p; }
    QSizeF pictureBox() const { return preview().canvasGeometry().videoRect.size(); }
    QColor pictureCentre() const {
        const QImage image = preview().grab().toImage();
        return image.pixelColor((preview().stageRect().center() * image.devicePixelRatio()).toPoint());
    }
    TextOverlayCanvas* textCanvas() const {
        for (PreviewCanvasLayer* layer : preview().layers())
            if (auto* canvas = dynamic_cast<TextOverlayCanvas*>(layer)) return canvas;
        return nullptr;
    }

    TempFolder tmp;
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    fs::path moving, red, green;
    std::unique_ptr<BlackBaseVideoFactory> bases;
    std::shared_ptr<ChosenFiles> panels;
    InMemorySettingsStore settings;
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<QMainWindow> window;
    VideoEditView* view = nullptr;
};

}  // namespace

TEST_F(EditorWalkThrough, FromTheStartScreenThroughPlaybackCanvasGesturesAndAnUndoneText) {
    window->show();
    view->appear();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    // The inline editor takes the keyboard focus only in the active window (an X server without
    // a window manager activates nothing by itself).
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    ASSERT_TRUE(view->previewColumn()->isShowingStartScreen());
    EXPECT_FALSE(view->previewColumn()->transportBar().playButton().isEnabled()) << "nothing to play yet";
    shoot("01-start-screen.png");

    // Adding media from the start screen imports the three files and opens the editor.
    view->startScreen()->addMediaButton()->click();
    ASSERT_EQ(panels->openRequests.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return project->importingCount() == 0 && project->state().mainClips.size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return project->preview().buildsInstalled() >= 1; }));
    EXPECT_FALSE(view->previewColumn()->isShowingStartScreen());
    TransportBar& transport = view->previewColumn()->transportBar();
    EXPECT_EQ(transport.timeLabel().text(), "0:00.0 / 0:04.0");
    PlayerClock& clock = project->clock();

    // Seeking: the red clip shows at 2.5 s, the green one at 3.5 s.
    clock.seek(2.5);
    ASSERT_TRUE(waitUntil([&] {
        const QColor c = pictureCentre();
        return c.red() > 180 && c.green() < 70 && c.blue() < 70;
    })) << "red at 2.5 s";
    EXPECT_EQ(transport.timeLabel().shown(), "0:02.5");
    shoot("02-seek-red.png");
    clock.seek(3.5);
    ASSERT_TRUE(waitUntil([&] {
        const QColor c = pictureCentre();
        return c.green() > 140 && c.red() < 70 && c.blue() < 70;
    })) << "green at 3.5 s";
    shoot("03-seek-green.png");

    // Home goes back to the start through the editor's keys; the play button plays from there.
    key(window.get(), Qt::Key_Home);
    EXPECT_DOUBLE_EQ(clock.time(), 0);
    ASSERT_TRUE(waitUntil([&] {
        const QColor c = pictureCentre();
        return !(c.green() > 140 && c.red() < 70);
    })) << "the moving picture at 0 s";
    spin(200);
    const QImage before = preview().grab().toImage();
    transport.playButton().click();
    EXPECT_TRUE(clock.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return clock.time() > 0.6; }));
    const QImage during = preview().grab().toImage();
    shoot("04-playing.png");
    EXPECT_NE(before, during) << "the picture changes while playing";
    EXPECT_NE(transport.timeLabel().shown(), "0:00.0");
    transport.playButton().click();
    EXPECT_FALSE(clock.isPlaying());
    // Pointing at the play button shows its instant help with the shortcut badge at once.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&transport.playButton(), &enter);
    InstantTooltipController& tooltip = InstantTooltipController::shared();
    ASSERT_TRUE(tooltip.isShowing());
    ASSERT_NE(tooltip.panel(), nullptr);
    QCoreApplication::processEvents();
    tooltip.panel()->grab().save(QString::fromStdString((shotFolder() / "04b-play-help.png").string()));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&transport.playButton(), &leave);
    EXPECT_FALSE(tooltip.isShowing());
    key(window.get(), Qt::Key_Home);
    spin(100);

    // The first clip fills the picture; a click selects it and its bottom-trailing corner is
    // dragged in to 60 %, keeping the aspect.
    const platform::Uuid first = project->state().mainClips[0].id;
    const QSizeF box = pictureBox();
    clickAt(&preview(), onPicture({box.width() / 2, box.height() / 2}));
    ASSERT_EQ(project->selection().clipIDs, std::set{first});
    shoot("05-clip-selected.png");
    const QPointF corner(box.width(), box.height());
    const QPointF shrunk(box.width() * 0.6, box.height() * 0.6);
    dragFromTo(&preview(), onPicture(corner - QPointF(1, 1)), onPicture(shrunk), 6);
    const ClipPlacement resized = *project->state().clip(first)->placement;
    EXPECT_NEAR(resized.width, 0.6, 0.02);
    EXPECT_NEAR(resized.height, 0.6, 0.02);
    EXPECT_NEAR(resized.width, resized.height, 1e-6) << "a corner keeps the aspect";
    shoot("06-clip-resized.png");

    // Dragged to 4 points off the picture's centre it snaps onto it, with the guides showing.
    const QRectF frame = ClipTransformCanvas::frame(*project->state().clip(first), clock.time(), box);
    const QPointF grip = frame.center();
    const QPointF nearCentre(box.width() / 2 + 4, box.height() / 2 - 3);
    press(&preview(), onPicture(grip));
    for (int i = 1; i <= 8; ++i) drag(&preview(), onPicture(grip + (nearCentre - grip) * i / 8.0));
    const QImage guides = shoot("07-moving-onto-the-centre.png");
    release(&preview(), onPicture(nearCentre));
    const ClipPlacement moved = *project->state().clip(first)->placement;
    EXPECT_DOUBLE_EQ(moved.centerX, 0.5);
    EXPECT_DOUBLE_EQ(moved.centerY, 0.5);
    EXPECT_NEAR(moved.width, resized.width, 1e-9) << "moving keeps the size";
    // The yellow horizontal guide crosses the picture's middle over the red bar while snapped.
    const QPointF guideAt = preview().mapTo(window.get(), onPicture({box.width() * 0.08, box.height() / 2}).toPoint());
    bool yellow = false;
    for (int dy = -2; dy <= 2; ++dy) {
        const QColor c = guides.pixelColor(((guideAt + QPointF(0, dy)) * guides.devicePixelRatio()).toPoint());
        // Over red, the thin yellow line shows as a rise of green.
        yellow = yellow || (c.red() > 200 && c.green() > 120 && c.blue() < 80);
    }
    EXPECT_TRUE(yellow) << "the centre guide shows during the snapped drag";
    // The rebuilt preview shows the smaller clip: black beyond its frame, its picture inside.
    const auto pictureAt = [&](QPointF p) {
        const QImage image = preview().grab().toImage();
        return image.pixelColor((onPicture(p) * image.devicePixelRatio()).toPoint());
    };
    ASSERT_TRUE(waitUntil([&] {
        return pictureAt({box.width() * 0.08, box.height() / 2}).value() < 30 &&
               pictureAt({box.width() * 0.45, box.height() * 0.3}).value() > 60;
    })) << "black beside the resized clip and its picture inside";
    EXPECT_TRUE(transport.playButton().isEnabled());
    shoot("08-clip-moved.png");

    // A text from the add menu opens its inline editor; typed, then done with Return. The
    // editor's single-letter keys (v hides, a and b pick tools) stay the field's while typing.
    QMenu* add = view->timelineToolbar()->addMenu();
    ASSERT_NE(add, nullptr);
    QAction* textAction = nullptr;
    for (QAction* a : add->actions())
        if (a->text() == "Text") textAction = a;
    ASSERT_NE(textAction, nullptr);
    textAction->trigger();
    ASSERT_EQ(project->state().textOverlays.size(), 1u);
    ASSERT_NE(textCanvas(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return textCanvas()->editor() != nullptr; }));
    QPlainTextEdit* field = textCanvas()->editor()->field();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    const TimelineTool toolBefore = project->activeTool();
    type(field, "Orvik bravo");
    shoot("09-typing.png");
    EXPECT_FALSE(project->state().clip(first)->isHidden);
    EXPECT_EQ(project->activeTool(), toolBefore);
    key(field, Qt::Key_Return, "\r");
    ASSERT_TRUE(waitUntil([&] { return textCanvas()->editor() == nullptr; }));
    EXPECT_EQ(project->state().textOverlays.front().text, "Orvik bravo");
    const QImage typed = shoot("10-typed.png");
    const QRectF textArea =
        TextHitGeometry(project->state().textOverlays.front(), box)
            .frame.translated(preview().mapTo(window.get(), preview().canvasGeometry().videoRect.topLeft().toPoint()));
    const int typedBright = brightPixels(typed, textArea);
    EXPECT_GT(typedBright, 200) << "the typed text is drawn on the picture";

    // The toolbar's undo takes the typing back.
    ToolbarIcon* undo = view->timelineToolbar()->undoButtons()->undoButton();
    ASSERT_TRUE(undo->isEnabled());
    undo->click();
    EXPECT_EQ(project->state().textOverlays.front().text, "");
    const QImage undone = shoot("11-text-undone.png");
    EXPECT_GT(typedBright - brightPixels(undone, textArea), 200);
}
