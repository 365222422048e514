// The text frame box's values and the text hit geometry.
#include "Tavlen/editor/canvas/TextFrameBox.h"
#include "Tavlen/editor/canvas/TextHitGeometry.h"
#include "Tavlen/editor/canvas/TextOverlayCanvas.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tavlen;

namespace {

TextOverlay overlay(std::string text, double fontSize, double boxWidth, double cx, double cy) {
    TextOverlay o;
    o.text = std::move(text);
    o.style.fontSize = fontSize;
    o.boxWidth = boxWidth;
    o.centerX = cx;
    o.centerY = cy;
    return o;
}

}  // namespace

TEST(TextHitGeometryTest, AnEmptyTextIsOneScaledFontSizeHighAndAllContent) {
    tavlen::testing::ensureApplication();
    const TextOverlay o = overlay("", 72, 0.5, 0.5, 0.5);
    const TextHitGeometry g(o, QSizeF(1920, 1080));
    EXPECT_EQ(g.frame, QRectF(480, 504, 960, 72));
    EXPECT_EQ(g.contentInFrame, QRectF(0, 0, 960, 72));
    const TextHitGeometry half(o, QSizeF(1920, 540));
    EXPECT_DOUBLE_EQ(half.frame.height(), 36);
}

TEST(TextHitGeometryTest, ContentHoldsTheLinesAndTheirBackgroundInsideTheFrame) {
    tavlen::testing::ensureApplication();
    TextOverlay o = overlay("Hi", 96, 0.8, 0.5, 0.5);
    const TextHitGeometry g(o, QSizeF(1920, 1080));
    ASSERT_GT(g.frame.height(), 0);
    // Centred two letters in a wide box: the content is much narrower than the frame and
    // reaches 6 points past the lines.
    EXPECT_LT(g.contentInFrame.width(), g.frame.width() / 2);
    EXPECT_NEAR(g.contentInFrame.center().x(), g.frame.width() / 2, 2);
    o.style.background = TextBackground::defaultValue();
    const TextHitGeometry plate(o, QSizeF(1920, 1080));
    EXPECT_TRUE(plate.contentInFrame.contains(g.contentInFrame));
    EXPECT_GT(plate.contentInFrame.width(), g.contentInFrame.width() + 2 * 28 - 12 - 1);
    o.style.background->color.opacity = 0;
    EXPECT_EQ(TextHitGeometry(o, QSizeF(1920, 1080)), g);
}

TEST(TextHitGeometryTest, ARollingNumberIsLaidOutWithItsWidestValue) {
    tavlen::testing::ensureApplication();
    TextOverlay number = overlay("", 96, 0.8, 0.5, 0.5);
    number.number = NumberRoll{};
    number.number->from = 5;
    number.number->to = 1200;
    const TextOverlay widest = overlay("1,200", 96, 0.8, 0.5, 0.5);
    EXPECT_EQ(TextHitGeometry(number, QSizeF(1920, 1080)), TextHitGeometry(widest, QSizeF(1920, 1080)));
}

TEST(TextFrameBoxValues, CornersScaleByTheProjectionOnTheirDirection) {
    using C = TextFrameBox::Corner;
    struct Case {
        std::string name;
        C corner;
        double rotation;
        QPointF t;
        std::optional<double> want;
    };
    const QRectF frame(400, 200, 200, 100);
    for (const Case& c : std::vector<Case>{
             {"outwards doubles", C::bottomTrailing, 0, {100, 50}, 2},
             {"inwards stops at 0.05", C::bottomTrailing, 0, {-190, -95}, 0.05},
             {"past the centre stops at 0.05", C::bottomTrailing, 0, {-500, -500}, 0.05},
             {"top-leading outwards", C::topLeading, 0, {-100, -50}, 2},
             {"no move keeps the size", C::bottomTrailing, 0, {0, 0}, 1},
             {"a turned box measures in its own axes", C::bottomTrailing, 90, {0, 100}, 1.8},
         }) {
        const auto origin = TextFrameBox::makeOrigin(frame, c.rotation, QSizeF(1000, 500), frame.bottomRight());
        const auto got = TextFrameBox::scaleFactor(c.corner, origin, c.t);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(*got, *c.want, 1e-12) << c.name;
        }
    }
    // Turned by 90°, a drag down equals an unturned drag to the right.
    const auto turned = TextFrameBox::makeOrigin(frame, 90, QSizeF(1000, 500), {});
    const auto level = TextFrameBox::makeOrigin(frame, 0, QSizeF(1000, 500), {});
    EXPECT_NEAR(*TextFrameBox::scaleFactor(C::bottomTrailing, turned, {0, 100}),
                *TextFrameBox::scaleFactor(C::bottomTrailing, level, {100, 0}), 1e-12);
    // A corner within a point of the centre gives nothing.
    const auto tiny = TextFrameBox::makeOrigin(QRectF(0, 0, 1, 1), 0, QSizeF(1000, 500), {});
    EXPECT_FALSE(TextFrameBox::scaleFactor(C::bottomTrailing, tiny, {10, 10}));
}

TEST(TextFrameBoxValues, SideHandlesWidenAboutTheCentreAndTheKnobRotates) {
    const QRectF frame(300, 200, 400, 100);  // box width 0.4 of a 1000-point canvas
    const auto o = TextFrameBox::makeOrigin(frame, 0, QSizeF(1000, 500), {700, 250});
    EXPECT_NEAR(TextFrameBox::resizedWidth(1, o, {50, 0}, QSizeF(1000, 500)), 0.5, 1e-12);
    EXPECT_NEAR(TextFrameBox::resizedWidth(-1, o, {50, 0}, QSizeF(1000, 500)), 0.3, 1e-12);
    // A canvas of one point or less divides by 1.
    EXPECT_NEAR(TextFrameBox::resizedWidth(1, TextFrameBox::makeOrigin(frame, 0, QSizeF(1, 1), {}), {1, 0}, QSizeF(1, 1)),
                402, 1e-9);

    // The knob of a box at 10°, dragged a quarter turn clockwise about the centre (500, 250).
    const QPointF c = frame.center();
    const double start = (10 - 90) * M_PI / 180;
    const QPointF knob = c + QPointF(std::cos(start), std::sin(start)) * 72;
    const auto k = TextFrameBox::makeOrigin(frame, 10, QSizeF(1000, 500), knob);
    const double end = start + M_PI / 2;
    EXPECT_NEAR(TextFrameBox::rotation(k, c + QPointF(std::cos(end), std::sin(end)) * 72, false), 100, 1e-9);
    std::vector<double> snapped;
    for (double a = 0; a <= M_PI / 2 + 1e-9; a += M_PI / 36)
        snapped.push_back(TextFrameBox::rotation(k, c + QPointF(std::cos(start + a), std::sin(start + a)) * 72, true));
    for (double v : snapped) EXPECT_DOUBLE_EQ(std::fmod(v, 15), 0) << v;
    EXPECT_DOUBLE_EQ(snapped.back(), 105);  // 100 lies nearer 105 than 90
    EXPECT_DOUBLE_EQ(snapped.front(), 15);  // 10 lies nearer 15
    // Halves go away from zero.
    auto at = [&](double degrees) {
        auto z = TextFrameBox::makeOrigin(frame, degrees, QSizeF(1000, 500), {600, 250});
        return TextFrameBox::rotation(z, {600, 250}, true);
    };
    EXPECT_DOUBLE_EQ(at(7.5), 15);
    EXPECT_DOUBLE_EQ(at(-7.5), -15);
}

TEST(TextFrameBoxValues, EachHandleDragEndsOnceAfterItsLastChange) {
    TextFrameBox box;
    std::vector<std::string> calls;
    box.setSettings({QRectF(300, 200, 400, 100), 0, QSizeF(1000, 500),
                     [&](double f) { calls.push_back("scale " + std::to_string(f)); },
                     [&](double w) { calls.push_back("width " + std::to_string(w)); },
                     [&](double a) { calls.push_back("rotate " + std::to_string(a)); }, [&] { calls.push_back("end"); }});
    // A press that does not move a point calls nothing.
    ASSERT_TRUE(box.press({700, 300}));
    box.move({700.5, 300}, Qt::NoModifier);
    box.release();
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(box.press({700, 300}));
    box.move({800, 350}, Qt::NoModifier);
    box.move({900, 400}, Qt::NoModifier);
    box.release();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].rfind("scale", 0), 0u);
    EXPECT_EQ(calls[2], "end");
    EXPECT_FALSE(box.origin());
    // The side handle and the knob 22 points above the top edge.
    EXPECT_EQ(box.hitTest({300, 250})->kind, TextFrameBox::Handle::Kind::side);
    EXPECT_EQ(box.hitTest({500, 178})->kind, TextFrameBox::Handle::Kind::knob);
    EXPECT_FALSE(box.hitTest({500, 250}));
}

TEST(TextEditorPlacement, StaysInsideThePicture) {
    using P = TextOverlayCanvas::EditorPlacement;
    const QSizeF box(1000, 500);
    EXPECT_EQ(TextOverlayCanvas::editorPlacement(QRectF(400, 200, 200, 50), box), (P{{500, 296}, 240}));
    EXPECT_EQ(TextOverlayCanvas::editorPlacement(QRectF(890, 200, 200, 50), box), (P{{870, 296}, 240}));
    EXPECT_EQ(TextOverlayCanvas::editorPlacement(QRectF(-50, 400, 1100, 90), box), (P{{500, 460}, 984}));
    // On a picture narrower than 260 points the upper bound wins.
    EXPECT_EQ(TextOverlayCanvas::editorPlacement(QRectF(0, 0, 100, 20), QSizeF(200, 500)), (P{{70, 66}, 184}));
}

namespace {

// The box is drawn in the accent colour alone: a 1-point border, the stem, accent-lined
// handles and the knob; only the two side handles are filled white. On a black picture with a
// pure blue accent, no pixel away from the side handles carries any red.
TEST(TextFrameBoxLook, TheBoxIsDrawnInTheAccentWithWhiteOnlyInTheSideHandles) {
    for (const double degrees : {0.0, 30.0}) {
        SCOPED_TRACE(degrees);
        QImage image(320, 240, QImage::Format_ARGB32);
        image.fill(Qt::black);
        TextFrameBox box;
        TextFrameBox::Settings s;
        s.frame = QRectF(100, 100, 120, 60);
        s.rotationDegrees = degrees;
        s.canvas = QSizeF(320, 240);
        box.setSettings(s);
        {
            QPainter p(&image);
            box.paint(p, QColor(0, 0, 255));
        }
        QTransform toView;
        toView.translate(s.frame.center().x(), s.frame.center().y());
        toView.rotate(degrees);
        std::vector<QPointF> sides;
        for (int side : {-1, 1})
            sides.push_back(toView.map(
                TextFrameBox::handleCenter({TextFrameBox::Handle::Kind::side, TextFrameBox::Corner::topLeading, side},
                                           s.frame.size())));
        int reddish = 0, blue = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > 100) ++blue;
                bool nearSide = false;
                for (const QPointF& h : sides) nearSide |= QLineF(h, QPointF(x + 0.5, y + 0.5)).length() < 5.5;
                if (!nearSide && c.red() > 20) ++reddish;
            }
        EXPECT_EQ(reddish, 0) << "no light halo or white ring";
        EXPECT_GT(blue, 300) << "the border, stem and handles are drawn";
        // One pixel outside the top border, between the corners and away from the stem: the picture.
        const QPoint outside = toView.map(QPointF(-30, -s.frame.height() / 2 - 1.5)).toPoint();
        EXPECT_LT(image.pixelColor(outside).blue(), 60);
    }
}

}  // namespace
