// The subtitle layer as a person sees it over an ffmpeg picture: two cues played through, the
// second wrapped into two lines, then the first selected and its box dragged up. Each step is
// grabbed to /tmp/orvik-subtitles/ for looking at.
#include "Tavlen/editor/workspace/BurnInStyleSource.h"
#include "Tavlen/editor/canvas/PreviewSubtitleLayer.h"
#include "Tavlen/editor/canvas/SubtitleInlineEditor.h"
#include "Tavlen/tests/editor/canvas/CanvasFixture.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "model/tests/timeline/CueFixture.h"

#include <QDir>
#include <QImage>
#include <QPlainTextEdit>

#include <filesystem>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

const char* kShots = "/tmp/orvik-subtitles";

// Rows of the grab's picture that hold subtitle-white pixels: the first and the last.
std::pair<int, int> whiteRows(const QImage& image, const QRectF& area) {
    // The area comes in widget points while the image is in device pixels, so at a ratio of 2 a
    // top of 300 means row 600. Clipping to the image keeps pixelColor within bounds. The rows
    // returned are device pixels too, and callers must scale any distance in points before
    // comparing.
    const double s = image.devicePixelRatio();
    const QRect a = QRectF(area.topLeft() * s, area.size() * s).toAlignedRect().intersected(image.rect());
    int first = -1, last = -1;
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 245 && c.green() > 245 && c.blue() > 245) {
                if (first < 0) first = y;
                last = y;
                // One white pixel settles the row, so the scan goes on to the next one. With no
                // white row at all, both results stay -1.
                break;
            }
        }
    return {first, last};
}

// Sets up a preview with a still picture under the subtitle layer and two cues that meet at 3
// seconds, the first starting at 1. Both tests seek to a time, grab the host and work on the first
// cue with real pointer events.
class SubtitleScreens : public CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        keepShotsIn(kShots);
        // The process id keeps test processes running side by side out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("orvik-subtitle-frames-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        picture = ffmpegFrame(folder, "testsrc2=size=1000x500:rate=1", "picture");
        // A fatal failure here skips the test body, but TearDown still runs; resetting the empty
        // layer there is harmless.
        ASSERT_FALSE(picture.isNull());
        appWide = std::make_shared<BurnInStyleSource>();
        // The fixture holds the id of the edited cue, and the layer reads and writes it through
        // these two functions.
        layer = std::make_unique<PreviewSubtitleLayer>(
            *project, *clock, appWide,
            PreviewSubtitleLayer::EditingCueBinding{[this] { return editing; },
                                                    [this](std::optional<platform::Uuid> id) { editing = id; }});
        host->addLayer(layer.get());
        start([&](TimelineState& s) {
            s.mainClips = {clipAt(0, 10, ClipPlacement{0.5, 0.5, 1, 1})};
            s.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{
                cueAt(1, 3, "Hello from the subtitle layer"),
                // Two lines in a narrow face (Helvetica's metrics) and in a wide one (DejaVu Sans) alike.
                cueAt(3, 6, "A second cue whose words run long enough that the burn-in wraps them onto two lines, "
                            "whichever face the fonts give")});
        });
        host->paintPicture = [this](QPainter& p, const PreviewCanvasGeometry& g) { p.drawImage(g.videoRect, picture); };
        ASSERT_TRUE(showActive());
    }
    void TearDown() override {
        // The layer was built on the base fixture's project and clock, so it goes before the base
        // tears down. The error code overload below keeps a failed removal from throwing.
        layer.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        CanvasFixture::TearDown();
    }
    // The bottom 40% of the picture in widget coordinates, where the cues sit before any drag.
    QRectF lower() const { return QRectF(host->at({0, kH * 0.6}), QSizeF(kW, kH * 0.4)); }

    std::filesystem::path folder;
    QImage picture;
    std::shared_ptr<BurnInStyleSource> appWide;
    std::unique_ptr<PreviewSubtitleLayer> layer;
    std::optional<platform::Uuid> editing;
};

}  // namespace

TEST_F(SubtitleScreens, TwoCuesShownSelectedAndDragged) {
    clock->seek(0.5);
    const QImage none = shot("01-no-cue");
    clock->seek(1.5);
    const QImage one = shot("02-first-cue");
    clock->seek(4);
    const QImage two = shot("03-second-cue-two-lines");
    // The wrapped cue reaches higher than the one-line cue; both end on the same margin.
    const auto [oneTop, oneBottom] = whiteRows(one, lower());
    const auto [twoTop, twoBottom] = whiteRows(two, lower());
    // Without these checks a missing cue would pass the next comparison, because -1 is smaller
    // than any real row.
    ASSERT_GE(oneTop, 0);
    ASSERT_GE(twoTop, 0);
    EXPECT_LT(twoTop, oneTop - 10);
    // Both texts rest on one margin, but their lowest pixels depend on the letters, hence 8 points
    // of tolerance, scaled to device pixels.
    EXPECT_NEAR(twoBottom, oneBottom, 8 * one.devicePixelRatio());
    EXPECT_EQ(layer->drawnBlocks(box()).size(), 1u);
    (void)none;

    // Back to the first cue: it has to be on screen to be clicked, and the drag box read below
    // exists only for a selected cue that is shown.
    clock->seek(1.5);
    const auto areas = layer->lineAreas(box());
    ASSERT_EQ(areas.size(), 1u);
    clickAt(host.get(), host->at(areas[0].second.center()));
    shot("04-selected-with-box");
    const QRectF r = layer->frameCanvas(box())->box().settings().rect;
    dragFromTo(host.get(), host->at(r.center()), host->at(r.center() - QPointF(0, 120)), 6);
    const QImage moved = shot("05-dragged-up");
    // Searches the whole picture, since the dragged line may have left the lower part. The drag is
    // 120 points and the check asks for more than 100, which leaves some slack.
    const auto [movedTop, movedBottom] = whiteRows(moved, QRectF(host->at({0, 0}), QSizeF(kW, kH)));
    EXPECT_LT(movedBottom, oneBottom - 100 * moved.devicePixelRatio());
    // The click adds no undo step, and the six pointer moves of the drag count as one.
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(SubtitleScreens, ALineTypedOnThePreview) {
    clock->seek(1.5);
    shot("06-before-editing");
    // Taken before the editor opens and used again below as the place the panel must keep clear
    // of.
    const auto areas = layer->lineAreas(box());
    ASSERT_EQ(areas.size(), 1u);
    doubleClick(host.get(), host->at(areas[0].second.center()));
    // Painting and running the pending events lets the editor opened by the double click settle
    // before it is looked up.
    host->repaint();
    QApplication::processEvents();
    SubtitleInlineEditor* editor = layer->inlineEditor();
    ASSERT_TRUE(editor);
    type(editor->field(), " typed");
    shot("07-line-editor-open");
    // The line sits at the bottom: the editor goes above it, inside the picture, off the line.
    const QRectF video = host->geometry().videoRect;
    const QRectF panel = QRectF(editor->geometry());
    // Line areas are measured from the picture's corner and the panel from the host's, so the line
    // is shifted before the two are compared.
    const QRectF line = areas[0].second.translated(video.topLeft());
    EXPECT_TRUE(video.contains(panel)) << "inside the picture";
    EXPECT_LE(panel.bottom(), line.top()) << "above the line";
    EXPECT_NEAR(panel.center().x(), line.center().x(), 2);
    // Return commits the text to the cue; the result shows that the typing went after the existing
    // words.
    key(editor->field(), Qt::Key_Return, "\r");
    host->repaint();
    QApplication::processEvents();
    shot("08-line-written");
    EXPECT_EQ(project->state().subtitle->cues[0].text, "Hello from the subtitle layer typed");
}
