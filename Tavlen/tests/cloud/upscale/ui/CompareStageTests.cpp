// The compare stage's geometry, and what the stage widget does with presses, drags and the wheel.
#include "Tavlen/cloud/upscale/ui/ComparePlayback.h"
#include "Tavlen/cloud/upscale/ui/CompareStageGeometry.h"
#include "Tavlen/cloud/upscale/ui/CompareStageView.h"
#include "Tavlen/tests/cloud/upscale/ui/CompareTestSupport.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace tavlen;
namespace geometry = tavlen::UpscaleCompareStageGeometry;

namespace {

// Compares with a tolerance because a factor such as 1000 / 1920 has no exact binary form, so a
// computed 562.5 may be off in its last digits.
void expectRect(const QRectF& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x(), x, 1e-9);
    EXPECT_NEAR(r.y(), y, 1e-9);
    EXPECT_NEAR(r.width(), w, 1e-9);
    EXPECT_NEAR(r.height(), h, 1e-9);
}

}  // namespace

TEST(CompareStageGeometry, TheLayoutOfEachModeAndZoom) {
    const QSizeF view{1000, 600};
    const QSizeF hd{1920, 1080};
    {
        SCOPED_TRACE("wipe at Fit, share 0.5");
        const auto l = geometry::layout(view, UpscaleCompareMode::wipe, UpscaleCompareZoom::fit, 0.5, hd, 1, {});
        ASSERT_TRUE(l.placed);
        // Fit takes the smaller of 1000 / 1920 and 600 / 1080. The width decides: the height is
        // 1080 × 1000 / 1920 = 562.5, and half of the remaining 37.5 goes above the picture.
        expectRect(l.upscaledPicture, 0, 18.75, 1000, 562.5);
        expectRect(l.originalPicture, 0, 18.75, 1000, 562.5);
        expectRect(l.secondPane, 0, 0, 1000, 600);
        // In wipe mode both pictures share one rectangle and only this clip differs. Its width is
        // the share of the view, 0.5 × 1000.
        expectRect(l.originalClip, 0, 0, 500, 600);
        EXPECT_TRUE(l.showsWipeLine);
        // The 2-wide line and the 28-wide handle are centred on the wipe at x = 500, the handle
        // also on half the height, 300.
        expectRect(l.divider, 499, 0, 2, 600);
        expectRect(l.handle, 486, 286, 28, 28);
    }
    {
        SCOPED_TRACE("side by side at Fit");
        const auto l = geometry::layout(view, UpscaleCompareMode::sideBySide, UpscaleCompareZoom::fit, 0.5, hd, 1, {});
        ASSERT_TRUE(l.placed);
        // A gap of 4 between the panes leaves (1000 − 4) / 2 = 498 for each, so the second starts
        // at 502.
        expectRect(l.originalClip, 0, 0, 498, 600);
        expectRect(l.originalPicture, 0, 159.9375, 498, 280.125);
        expectRect(l.secondPane, 502, 0, 498, 600);
        // The same part of the picture in the second pane.
        expectRect(l.upscaledPicture, 502, 159.9375, 498, 280.125);
        EXPECT_FALSE(l.showsWipeLine);
    }
    {
        SCOPED_TRACE("100% with two device pixels per pixel: a 4K picture is 1920 × 1080, centred");
        const auto l = geometry::layout(view, UpscaleCompareMode::wipe, UpscaleCompareZoom::x1, 0.5, {3840, 2160}, 2, {});
        // 3840 / 2 = 1920 wide, centred at (1000 − 1920) / 2 = −460. A picture larger than the
        // view gets a negative origin.
        expectRect(l.upscaledPicture, -460, -240, 1920, 1080);
        const auto panned =
            geometry::layout(view, UpscaleCompareMode::wipe, UpscaleCompareZoom::x1, 0.5, {3840, 2160}, 2, {-5000, 300});
        // The pan is added to the centred origin without a limit: −460 − 5000 = −5460 and −240 +
        // 300 = 60, which puts the picture wholly outside the view.
        expectRect(panned.upscaledPicture, -5460, 60, 1920, 1080);
    }
    {
        SCOPED_TRACE("200% at one device pixel per pixel");
        const auto l = geometry::layout(view, UpscaleCompareMode::wipe, UpscaleCompareZoom::x2, 0.5, {400, 300}, 1, {});
        expectRect(l.upscaledPicture, 100, 0, 800, 600);
    }
    {
        SCOPED_TRACE("the wipe at its edges");
        const auto left = geometry::layout(view, UpscaleCompareMode::wipe, UpscaleCompareZoom::fit, 0, hd, 1, {});
        expectRect(left.originalClip, 0, 0, 0, 600);
        const auto right = geometry::layout(view, UpscaleCompareMode::wipe, UpscaleCompareZoom::fit, 1, hd, 1, {});
        expectRect(right.originalClip, 0, 0, 1000, 600);
        // The line stays centred on the wipe even at the edge, so it spans 999 to 1001 and half of
        // it lies past the view.
        expectRect(right.divider, 999, 0, 2, 600);
    }
    for (const QSizeF empty : {QSizeF(0, 600), QSizeF(1000, 0), QSizeF(-3, 10)}) {
        SCOPED_TRACE("nothing placed without width or height");
        EXPECT_FALSE(geometry::layout(empty, UpscaleCompareMode::wipe, UpscaleCompareZoom::fit, 0.5, hd, 1, {}).placed);
    }
}

TEST(CompareStageGeometry, APressGivesTheShareOfTheWidthWithinZeroAndOne) {
    EXPECT_DOUBLE_EQ(geometry::wipeAt(250, 1000), 0.25);
    EXPECT_DOUBLE_EQ(geometry::wipeAt(-40, 1000), 0);
    EXPECT_DOUBLE_EQ(geometry::wipeAt(1400, 1000), 1);
}

class CompareStageView : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        UpscaleComparePlayback::Options options;
        options.makeOutput = comparetest::silentOutput;
        // A folder is no movie, so the stage is tested without any decoded frame.
        playback = std::make_unique<UpscaleComparePlayback>("/", "/", 0, options);
        stage = std::make_unique<UpscaleCompareStageView>(*playback);
        // With a width of 1000, a press at x gives the share x / 1000.
        stage->resize(1000, 600);
        stage->onWipe = [this](double share) { told.push_back(share); };
    }

    void press(QEvent::Type type, double x) {
        // On a release Qt's held buttons no longer include the one let go, hence the different
        // last button argument.
        QMouseEvent event(type, QPointF(x, 300), stage->mapToGlobal(QPointF(x, 300)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(stage.get(), &event);
    }
    void scroll(QPoint pixels) {
        // The angle delta is four times the pixel delta, so the expected pan shows which of the
        // two the stage used.
        QWheelEvent event(QPointF(500, 300), stage->mapToGlobal(QPointF(500, 300)), pixels, pixels * 4, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(stage.get(), &event);
    }

    // Declared before the stage, so it is destroyed after the stage that was built on it.
    std::unique_ptr<UpscaleComparePlayback> playback;
    std::unique_ptr<UpscaleCompareStageView> stage;
    std::vector<double> told;
};

TEST_F(CompareStageView, PressesAndDragsMoveTheWipeAndTellTheWindow) {
    press(QEvent::MouseButtonPress, 250);
    EXPECT_DOUBLE_EQ(stage->wipe(), 0.25);
    // Positions outside the widget, as a drag past its edge gives, end at a share of 0 or 1.
    press(QEvent::MouseMove, -80);
    EXPECT_DOUBLE_EQ(stage->wipe(), 0);
    press(QEvent::MouseMove, 1300);
    EXPECT_DOUBLE_EQ(stage->wipe(), 1);
    EXPECT_EQ(told, (std::vector<double>{0.25, 0, 1}));

    // Side by side, presses change nothing.
    stage->setMode(UpscaleCompareMode::sideBySide);
    // In wipe mode this press would have set 0.1 and added a fourth entry to the list.
    press(QEvent::MouseButtonPress, 100);
    EXPECT_DOUBLE_EQ(stage->wipe(), 1);
    EXPECT_EQ(told.size(), 3u);
}

TEST_F(CompareStageView, ATinyChangeOfTheShareDoesNotMoveTheLine) {
    // The stage starts at 0.5. A change of 0.00005 is dropped, while 0.0002 is taken exactly.
    stage->setWipe(0.50005);
    EXPECT_DOUBLE_EQ(stage->wipe(), 0.5);
    stage->setWipe(0.5002);
    EXPECT_DOUBLE_EQ(stage->wipe(), 0.5002);
}

TEST_F(CompareStageView, TheWheelPansOnlyWhenZoomedAndANewZoomResetsThePan) {
    scroll({30, -20});
    EXPECT_EQ(stage->pan(), QPointF(0, 0)) << "at Fit the wheel changes nothing";
    stage->setZoom(UpscaleCompareZoom::x2);
    scroll({30, -20});
    scroll({30, -20});
    // Two scrolls add up by their pixel deltas: 2 × 30 and 2 × −20.
    EXPECT_EQ(stage->pan(), QPointF(60, -40));
    stage->setZoom(UpscaleCompareZoom::fit);
    EXPECT_EQ(stage->pan(), QPointF(0, 0));
    // Fit shows the whole picture centred again.
    const auto l = stage->currentLayout();
    EXPECT_NEAR(l.upscaledPicture.x(), 0, 1e-9);
    // The same 18.75 as for a 1920 × 1080 picture at Fit, here without a frame to take a size
    // from.
    EXPECT_NEAR(l.upscaledPicture.y(), 18.75, 1e-9);
}
