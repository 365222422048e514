// The preview widget's stage fitting, its layers' order for painting, pointer and keys, and
// the size it asks the picture to be made at.
#include "Tavlen/editor/preview/PreviewView.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <string>
#include <vector>

using namespace tavlen;

namespace {

// One row of the fitting table: the room given, the render size in pixels and the stage expected
// from them. The room goes to fittedStageSize as it stands, with no padding taken off; the tests
// on a real view further down reckon with the padding.
struct StageCase {
    QSizeF available;
    PixelSize render;
    QSizeF stage;
};

class StageFitting : public ::testing::TestWithParam<StageCase> {};

TEST_P(StageFitting, IsTheLargestRectangleOfTheRenderAspect) {
    const StageCase& c = GetParam();
    const QSizeF got = PreviewView::fittedStageSize(c.available, c.render);
    // The tolerance is for expected sizes written as rounded decimals, such as 533.33 for
    // 533.333...
    EXPECT_NEAR(got.width(), c.stage.width(), 0.01);
    EXPECT_NEAR(got.height(), c.stage.height(), 0.01);
}

// The tighter side decides: 800 x 300 is too low for a full-width 16:9 picture, so the height
// stays 300 and the width becomes 300 x 1920 / 1080. A portrait render in 800 x 600 gets 600 x
// 1080 / 1920 = 337.5. A render size with a zero side has no usable aspect and is fitted as 16:9.
// Neither side goes below 1: a width of 1 would give a height of 0.5625, and negative room ends at
// 1 x 1 too.
INSTANTIATE_TEST_SUITE_P(
    Sizes, StageFitting,
    ::testing::Values(StageCase{{800, 600}, {1920, 1080}, {800, 450}}, StageCase{{800, 300}, {1920, 1080}, {533.33, 300}},
                      StageCase{{800, 600}, {1080, 1920}, {337.5, 600}}, StageCase{{800, 600}, {1000, 0}, {800, 450}},
                      StageCase{{800, 600}, {1080, 1080}, {600, 600}}, StageCase{{1, 600}, {1920, 1080}, {1, 1}},
                      StageCase{{800, 0.5}, {1920, 1080}, {1, 1}}, StageCase{{-4, -4}, {1920, 1080}, {1, 1}}));

// A layer that takes the pointer inside its rectangle and writes down what reached it.
class FakeLayer : public PreviewCanvasLayer {
public:
    // The log is held by reference, so several layers write into one list and their order can be
    // checked; the vector must still exist whenever a layer is called.
    FakeLayer(std::string name, QRectF area, std::vector<std::string>& log, bool takesKeys = false)
        : name_(std::move(name)), area_(area), log_(log), takesKeys_(takesKeys) {}

    void paint(QPainter& painter, const PreviewCanvasGeometry&) override {
        log_.push_back("paint " + name_);
        painter.fillRect(area_, QColor(255, 0, 0, 60));
    }
    // The point is compared with area_ directly and the geometry is ignored, so areas are given in
    // the view's coordinates, padding included.
    bool hitTest(QPointF point, const PreviewCanvasGeometry&) const override { return area_.contains(point); }
    void mousePress(QMouseEvent*, const PreviewCanvasGeometry&) override { log_.push_back("press " + name_); }
    void mouseMove(QMouseEvent*, const PreviewCanvasGeometry&) override { log_.push_back("move " + name_); }
    void mouseRelease(QMouseEvent*, const PreviewCanvasGeometry&) override { log_.push_back("release " + name_); }
    void mouseDoubleClick(QMouseEvent*, const PreviewCanvasGeometry&) override { log_.push_back("double " + name_); }
    void hover(QPointF, const PreviewCanvasGeometry&) override { log_.push_back("hover " + name_); }
    // The key is logged before the answer is given, so the log shows who was asked even when the
    // key is passed on.
    bool keyPress(QKeyEvent*) override {
        log_.push_back("key " + name_);
        return takesKeys_;
    }

private:
    std::string name_;
    QRectF area_;
    std::vector<std::string>& log_;
    bool takesKeys_;
};

class PreviewLayers : public ::testing::Test {
protected:
    void SetUp() override {
        tavlen::testing::ensureApplication();
        view = std::make_unique<PreviewView>(project);
        view->resize(820, 470);  // a 800 x 450 stage inside the padding
        // Bottom to top, as the editor stacks them: clips, shapes, texts. The text layer
        // takes keys; the others pass them on.
        view->addLayer(std::make_unique<FakeLayer>("clip", QRectF(10, 10, 800, 450), log));
        // The shape lies wholly inside the clip's area and the text inside the shape, so the tests
        // can pick points with three, two or one layer under them: (160, 160), (120, 120) and
        // (500, 400).
        view->addLayer(std::make_unique<FakeLayer>("shape", QRectF(100, 100, 200, 200), log));
        view->addLayer(std::make_unique<FakeLayer>("text", QRectF(150, 150, 100, 60), log, true));
    }

    // sendEvent delivers at once, so the log is complete when this returns. The buttons argument
    // is the state after the event: left for a press, none for a release. A move has no button of
    // its own and passes Qt::NoButton last.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent e(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &e);
    }
    void click(QPointF at) {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // Reading empties the log, so an expectation sees just what came since the last one.
    std::vector<std::string> take() { return std::exchange(log, {}); }

    // Members are destroyed from the last to the first: the view goes before the log its layers
    // write to and before the project it was made with.
    VideoEditProject project;
    std::vector<std::string> log;
    std::unique_ptr<PreviewView> view;
};

TEST_F(PreviewLayers, PaintsBottomToTopInsideTheStage) {
    EXPECT_EQ(view->stageRect(), QRectF(10, 10, 800, 450));
    const PreviewCanvasGeometry g = view->canvasGeometry();
    EXPECT_EQ(g.canvasSize, QSizeF(1920, 1080));
    EXPECT_DOUBLE_EQ(g.scale(), 800.0 / 1920);
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(take(), (std::vector<std::string>{"paint clip", "paint shape", "paint text"}));
    // Black stage (under the faint layer tint) on the backdrop, corners rounded.
    EXPECT_EQ(shot.pixelColor(600, 400).red(), 60);
    // Only the clip layer covers (600, 400): red 255 at alpha 60 over black gives 60, and green
    // stays 0.
    EXPECT_EQ(shot.pixelColor(600, 400).green(), 0);
    // (3, 3) lies in the padding, 10 wide. (10, 10) is the stage's outermost corner, which the
    // rounding cuts away, while (30, 30) is well inside.
    EXPECT_NE(shot.pixelColor(3, 3), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(10, 10), shot.pixelColor(30, 30));
}

TEST_F(PreviewLayers, APressGoesToTheTopmostLayerThatTakesItAndKeepsItUntilTheRelease) {
    click({160, 160});  // inside all three
    EXPECT_EQ(take(), (std::vector<std::string>{"press text", "release text"}));
    click({120, 120});  // the text layer's empty part: the shape beneath takes it
    EXPECT_EQ(take(), (std::vector<std::string>{"press shape", "release shape"}));
    click({500, 400});  // only the clip layer
    EXPECT_EQ(take(), (std::vector<std::string>{"press clip", "release clip"}));
    click({815, 465});  // off the stage: nobody
    EXPECT_TRUE(take().empty());

    // A drag that leaves its layer stays with it.
    mouse(QEvent::MouseButtonPress, {160, 160}, Qt::LeftButton);
    // At (600, 420) a hit test would find the clip layer alone, so the text layer gets this move
    // because it took the press, not because it lies under the pointer.
    mouse(QEvent::MouseMove, {600, 420}, Qt::LeftButton, Qt::NoButton);
    mouse(QEvent::MouseButtonRelease, {600, 420}, Qt::NoButton);
    EXPECT_EQ(take(), (std::vector<std::string>{"press text", "move text", "release text"}));
    EXPECT_EQ(view->grabbedLayer(), nullptr);
}

TEST_F(PreviewLayers, HoverReachesEveryLayerAndKeysGoTopDownUntilOneIsUsed) {
    // A move with no button held is a hover, and the hit test does not limit it: (500, 400) lies
    // outside the text and the shape, yet both hear of it and can notice that the pointer is
    // elsewhere.
    mouse(QEvent::MouseMove, {500, 400}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(take(), (std::vector<std::string>{"hover text", "hover shape", "hover clip"}));

    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &del);
    EXPECT_TRUE(del.isAccepted());
    // The text layer answers true, so the shape and the clip are never asked.
    EXPECT_EQ(take(), (std::vector<std::string>{"key text"}));
}

TEST_F(PreviewLayers, ADoubleClickAndItsReleaseBelongToTheLayerUnderIt) {
    mouse(QEvent::MouseButtonPress, {120, 120}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {120, 120}, Qt::NoButton);
    // Qt sends a double click in place of the second press, so it has to grab the layer as a press
    // does for the last release to arrive there.
    mouse(QEvent::MouseButtonDblClick, {120, 120}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {120, 120}, Qt::NoButton);
    EXPECT_EQ(take(), (std::vector<std::string>{"press shape", "release shape", "double shape", "release shape"}));
}

TEST(PreviewViewKeys, KeysNoLayerUsesAreLeftToTheEditor) {
    tavlen::testing::ensureApplication();
    VideoEditProject project;
    PreviewView view(project);
    std::vector<std::string> log;
    view.addLayer(std::make_unique<FakeLayer>("shape", QRectF(0, 0, 10, 10), log));
    // A QKeyEvent starts out accepted, so the false expected below shows that the layer's refusal
    // was passed back to Qt.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &space);
    EXPECT_FALSE(space.isAccepted());
    EXPECT_EQ(log, (std::vector<std::string>{"key shape"}));
}

TEST(PreviewViewPicture, AsksForFramesOfTheStageInDevicePixelsAndShowsTheEmptyText) {
    tavlen::testing::ensureApplication();
    VideoEditProject project;
    PreviewView view(project);
    view.resize(820, 620);
    view.show();
    const double dpr = view.devicePixelRatioF();
    // 820 x 620 less 10 of padding on each side leaves 800 x 600, and the stage in it is 800 x
    // 450. At a device pixel ratio of 2 the player is asked for 1600 x 900.
    EXPECT_EQ(project.clock().player().shownSize(), QSize(std::lround(800 * dpr), std::lround(450 * dpr)));
    view.resize(420, 620);
    // Now 400 is the width left, and 400 x 9 / 16 = 225. The view is visible, so the resize takes
    // effect at once, without a turn of the event loop.
    EXPECT_EQ(project.clock().player().shownSize(), QSize(std::lround(400 * dpr), std::lround(225 * dpr)));
    // An empty timeline: black stage with the hint text, no picture.
    const QImage shot = view.grab().toImage();
    int light = 0;
    // Centred in the 420 x 620 view, the stage runs from y 197.5 to 422.5, with row 310 in its
    // middle. The scan keeps within the stage's sides at 10 and 410, so no backdrop pixel is
    // counted.
    for (int x = 60; x < 360; ++x)
        if (shot.pixelColor(x, 310).lightness() > 60) ++light;
    EXPECT_GT(light, 0) << "the hint text crosses the middle of the stage";
    EXPECT_EQ(shot.pixelColor(30, 210), QColor(Qt::black));
}

}  // namespace
