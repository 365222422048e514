// The region indicator's geometry and picture, without an X server.
#include "Tavlen/editor/recording/RegionIndicatorGeometry.h"
#include "Tavlen/editor/recording/RegionMaskView.h"
#include "Tavlen/editor/recording/ScreenRecordingRegionIndicator.h"
#include "Tavlen/tests/editor/QtTestApp.h"

#include <QImage>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavlen {
namespace {

using Geometry = ScreenRecordingCoordinateMapper::DisplayGeometry;

TEST(RegionIndicatorGeometry, TheRegionLandsOnItsDisplayInGlobalCoordinates) {
    const Geometry left{{0, 0, 1600, 1000}, {1600, 1000}};
    const Geometry right{{1600, 100, 1280, 800}, {2560, 1600}};
    struct Case {
        const char* what;
        ScreenRecordingSource source;
        std::optional<Geometry> display;
        std::optional<ScreenRect> global;
    } const cases[] = {
        {"main display", ScreenRecordingSource::region(1, {100, 50, 400, 300}), left, ScreenRect{100, 50, 400, 300}},
        {"display right of it, lower", ScreenRecordingSource::region(2, {10, 20, 200, 100}), right,
         ScreenRect{1610, 120, 200, 100}},
        {"no geometry", ScreenRecordingSource::region(1, {100, 50, 400, 300}), std::nullopt, std::nullopt},
        {"a display source", ScreenRecordingSource::display(1), left, std::nullopt},
        {"a window source", ScreenRecordingSource::window(77), left, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(regionIndicatorGlobalRect(c.source, c.display, 1000), c.global);
    }
}

TEST(RegionIndicatorGeometry, TheHoleIsLocalToTheScreenAndMustHaveArea) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        ScreenRect hole;
        ScreenRect screen;
        std::optional<ScreenRect> local;
    } const cases[] = {
        {{100, 50, 400, 300}, {0, 0, 1600, 1000}, ScreenRect{100, 50, 400, 300}},
        {{1700, 150, 64, 64}, {1600, 100, 1280, 800}, ScreenRect{100, 50, 64, 64}},
        {{100, 50, 0, 300}, {0, 0, 1600, 1000}, std::nullopt},
        {{100, 50, 400, -3}, {0, 0, 1600, 1000}, std::nullopt},
        {{inf, 50, 400, 300}, {0, 0, 1600, 1000}, std::nullopt},
        {{100, 50, std::nan(""), 300}, {0, 0, 1600, 1000}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.hole.x) + "," + ::testing::PrintToString(c.hole.width));
        EXPECT_EQ(regionMaskHole(c.hole, c.screen), c.local);
    }
}

TEST(RegionIndicatorGeometry, TheOutlineLiesWhollyOutsideTheHole) {
    const ScreenRect hole{100, 50, 400, 300};
    EXPECT_EQ(regionOutlineRect(hole), (ScreenRect{99, 49, 402, 302}));
    const auto band = regionOutlineBand(hole);
    EXPECT_EQ(band[0], (ScreenRect{98, 48, 404, 2}));
    EXPECT_EQ(band[1], (ScreenRect{98, 350, 404, 2}));
    EXPECT_EQ(band[2], (ScreenRect{98, 50, 2, 300}));
    EXPECT_EQ(band[3], (ScreenRect{500, 50, 2, 300}));
    for (const ScreenRect& strip : band) EXPECT_TRUE(strip.intersection(hole).isNull());
}

// The mask drawn into a clear picture: dim black outside, nothing in the hole, red around it.
TEST(RegionMaskPicture, DimsOutsideClearsTheHoleAndOutlinesItOutside) {
    testing::app();
    const ScreenRect hole{100, 60, 200, 120};
    RegionMaskView view(hole);
    view.resize(400, 300);
    QImage picture(400, 300, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    view.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const auto alpha = [&](int x, int y) { return qAlpha(picture.pixel(x, y)); };
    EXPECT_NEAR(alpha(10, 10), std::lround(0.14 * 255), 1);
    EXPECT_EQ(qRed(picture.pixel(10, 10)), 0);
    EXPECT_NEAR(alpha(97, 120), std::lround(0.14 * 255), 1) << "the outline is two pixels wide";
    for (const QPoint inside : {QPoint(100, 60), QPoint(299, 179), QPoint(200, 120), QPoint(100, 179), QPoint(299, 60)})
        EXPECT_EQ(picture.pixel(inside), 0u) << inside.x() << "," << inside.y();
    for (const QPoint ring : {QPoint(98, 120), QPoint(99, 120), QPoint(300, 120), QPoint(301, 120), QPoint(200, 58),
                              QPoint(200, 59), QPoint(200, 180), QPoint(200, 181)}) {
        const QColor c = QColor::fromRgba(picture.pixel(ring));
        EXPECT_GT(c.alpha(), 225) << ring.x() << "," << ring.y();
        EXPECT_GT(c.red(), 200);
        EXPECT_LT(c.green(), 70);
    }
}

TEST(RegionIndicatorCreation, FailsWithoutAScreenOrAnArea) {
    testing::app();
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(ScreenRecordingRegionIndicator::create(nullptr, {10, 10, 100, 100}), nullptr);
    EXPECT_EQ(ScreenRecordingRegionIndicator::create(screen, {10, 10, 0, 100}), nullptr);
    EXPECT_EQ(ScreenRecordingRegionIndicator::create(screen, {10, 10, 100, 0}), nullptr);
    const auto made = ScreenRecordingRegionIndicator::create(screen, {10, 20, 100, 50});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->panel()->geometry(), screen->geometry());
    EXPECT_EQ(made->maskView().hole(), (ScreenRect{10.0 - screen->geometry().x(), 20.0 - screen->geometry().y(), 100, 50}));
    EXPECT_TRUE(made->panel()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(made->panel()->isVisible());
}

TEST(RegionIndicatorCreation, ShowsNothingForWhatIsNoRegionOnAKnownScreen) {
    testing::app();
    const Geometry display{{0, 0, 800, 600}, {800, 600}};
    EXPECT_EQ(ScreenRecordingRegionIndicator::show(ScreenRecordingSource::display(1), display), nullptr);
    EXPECT_EQ(ScreenRecordingRegionIndicator::show(ScreenRecordingSource::region(1, {0, 0, 100, 100}), std::nullopt), nullptr);
    // Off X11 no screen carries a display number.
    EXPECT_EQ(ScreenRecordingRegionIndicator::show(ScreenRecordingSource::region(1, {0, 0, 100, 100}), display), nullptr);
}

}  // namespace
}  // namespace tavlen
