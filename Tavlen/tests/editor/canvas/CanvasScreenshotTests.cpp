// The canvases as a person uses them: a clip selected, moved onto the centre and resized on
// the picture, then a text added, typed inline and undone. Each step is grabbed to
// /tmp/orvik-canvas/ for looking at; the pictures are judged against ffmpeg's own frames.
#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/canvas/TextInlineEditor.h"
#include "Tavlen/tests/editor/canvas/CanvasFixture.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QDir>
#include <QImage>

#include <filesystem>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

const char* kShots = "/tmp/orvik-canvas";

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class CanvasScreens : public CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        keepShotsIn(kShots);
        folder = std::filesystem::temp_directory_path() / ("orvik-canvas-frames-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        pictures[0] = ffmpegFrame(folder, "testsrc2=size=640x320:rate=1", "main");
        pictures[1] = ffmpegFrame(folder, "smptebars=size=640x320:rate=1", "overlay");
        main = clipAt(0, 10, ClipPlacement{0.5, 0.5, 1, 1});
        overlay = clipAt(0, 10, ClipPlacement{0.3, 0.35, 0.3, 0.3});
        start([&](TimelineState& s) {
            s.mainClips = {main};
            EditLane lane;
            lane.clips = {overlay};
            s.overlayTracks = {lane};
        });
        // The stand-in for the player surface: each visible clip's frame shows its picture.
        host->paintPicture = [this](QPainter& p, const PreviewCanvasGeometry& g) {
            const auto frames = ClipTransformCanvas::clipFrames(project->state(), clock->time(), box());
            for (auto it = frames.rbegin(); it != frames.rend(); ++it)
                p.drawImage(it->frame.translated(g.videoRect.topLeft()), pictures[it->id == main.id ? 0 : 1]);
        };
        clock->seek(1);
        ASSERT_TRUE(showActive());
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        CanvasFixture::TearDown();
    }
    // The colour of a grab at a canvas point, at the screen's pixels.
    static QColor colorAt(const QImage& image, QPointF widgetPoint) {
        return image.pixelColor((widgetPoint * image.devicePixelRatio()).toPoint());
    }
    QColor colorAt(const QImage& image, double x, double y) const { return colorAt(image, host->at({x, y})); }

    std::filesystem::path folder;
    QImage pictures[2];
    EditClip main, overlay;
};

}  // namespace

TEST_F(CanvasScreens, AClipIsMovedAndResizedAndATextAddedTypedAndUndone) {
    const QImage before = shot("01-start");
    // The overlay shows the colour bars at its centre (300, 175).
    const QColor bars = pictures[1].pixelColor(pictures[1].width() / 2, pictures[1].height() / 2);
    EXPECT_TRUE(near(colorAt(before, 300, 175), bars, 24));

    clickAt(host.get(), at(300, 175));
    ASSERT_EQ(project->selection().clipIDs, std::set{overlay.id});
    shot("02-selected");

    press(host.get(), at(300, 175));
    drag(host.get(), at(400, 210));
    drag(host.get(), at(496, 247));
    const QImage guides = shot("03-moving-onto-the-centre");
    // The yellow guides cross the picture's middle while the frame is snapped there.
    bool yellow = false;
    for (int dx = -1; dx <= 1; ++dx) {
        const QColor c = colorAt(guides, host->at({500, 20}) + QPointF(dx / guides.devicePixelRatio(), 0));
        yellow = yellow || (c.red() > 200 && c.green() > 200 && c.blue() < 80);
    }
    EXPECT_TRUE(yellow);
    release(host.get(), at(496, 247));
    const QImage moved = shot("04-moved");
    EXPECT_DOUBLE_EQ(project->state().clip(overlay.id)->placement->centerX, 0.5);
    EXPECT_TRUE(near(colorAt(moved, 500, 250), bars, 24));

    // The bottom-trailing corner of the 300 × 150 frame, dragged out by 150.
    dragFromTo(host.get(), at(650, 325), at(800, 325), 6);
    const QImage resized = shot("05-resized");
    const ClipPlacement p = *project->state().clip(overlay.id)->placement;
    EXPECT_NEAR(p.width, 0.45, 1e-9);
    EXPECT_NEAR(p.height, 0.45, 1e-9);
    // The bars now reach where the frame grew.
    // The middle of the fifth bar, at the frame's new scale.
    const int barX = static_cast<int>(pictures[1].width() * 4.5 / 7);
    const QPointF onBar(350 + 450.0 * barX / pictures[1].width(), 230);
    EXPECT_TRUE(near(colorAt(resized, onBar.x(), onBar.y()), pictures[1].pixelColor(barX, pictures[1].height() / 4), 40));
    EXPECT_EQ(undoSteps(), 2);

    // A text at the playhead; adding it opens its inline editor.
    EditPlayback playback;
    const platform::Uuid id = ProjectItemCommands::addTextOverlayAtPlayhead(*project, playback);
    project->setTextEditingRequest(id);
    ASSERT_TRUE(textCanvas->editor());
    type(textCanvas->editor()->field(), "Orvik");
    const int oneLine = textCanvas->editor()->height();
    // Shift+Return breaks the line and the field grows with it.
    key(textCanvas->editor()->field(), Qt::Key_Return, "\r", Qt::ShiftModifier);
    type(textCanvas->editor()->field(), "canvas");
    EXPECT_GT(textCanvas->editor()->height(), oneLine);
    const QImage typing = shot("06-typing");
    key(textCanvas->editor()->field(), Qt::Key_Return, "\r");
    const QImage typed = shot("07-typed");
    const QRectF textArea = TextHitGeometry(project->state().textOverlays.front(), box())
                                .frame.translated(host->geometry().videoRect.topLeft());
    EXPECT_GT(brightPixels(typed, textArea), 300);
    EXPECT_EQ(project->state().textOverlays.front().text, "Orvik\ncanvas");
    (void)typing;

    project->undo();
    const QImage undone = shot("08-undone");
    EXPECT_EQ(project->state().textOverlays.front().text, "");
    EXPECT_GT(brightPixels(typed, textArea) - brightPixels(undone, textArea), 300);
}

TEST_F(CanvasScreens, ShapesAreDrawnOnThePictureAndTheSelectedOneCarriesItsFrame) {
    ShapeAnnotation ring(platform::Uuid::random(), ShapeKind::circle, 0, 10, SubtitleColor::yellow, 12, 0.2, 0.7,
                         0.12, 0.12, 0);
    ShapeAnnotation line(platform::Uuid::random(), ShapeKind::line, 0, 10, SubtitleColor::white, 8, 0.75, 0.2, 0.3,
                         0, 0);
    ShapeAnnotation cover(platform::Uuid::random(), ShapeKind::mosaic, 0, 10, SubtitleColor::white, 6, 0.8, 0.75,
                          0.2, 0.3, 0);
    start([&](TimelineState& s) { s.shapes = {ring, line, cover}; });
    project->selectShapes({ring.id});
    const QImage selected = shot("09-shapes");
    // The ring's stroke at its right-most point (x 200 + 60 less half the stroke).
    const QColor stroke = colorAt(selected, 200 + 60 - 2.5, 350);
    EXPECT_GT(stroke.red(), 200);
    EXPECT_GT(stroke.green(), 200);
    EXPECT_LT(stroke.blue(), 90);
    // Its frame box's corner handle is white.
    const QRectF box = ShapeOverlayCanvas::frameBoxRect(project->state().shapes[0], this->box());
    EXPECT_EQ(colorAt(selected, box.right(), box.bottom()), QColor(Qt::white));
    // Moved onto the centre: snapped, with the guides.
    press(host.get(), at(200, 350));
    drag(host.get(), at(350, 300));
    drag(host.get(), at(497, 253));
    shot("10-shape-on-the-centre");
    release(host.get(), at(497, 253));
    EXPECT_DOUBLE_EQ(project->state().shapes[0].centerX, 0.5);
    // The selected cover shows its dashed placeholder.
    project->selectShapes({cover.id});
    shot("11-selected-cover");
}
