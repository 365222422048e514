/*
 * Draws the guide widget into a transparent image and reads single pixels to see which centre
 * lines are there, then checks how the widget treats the pointer and unusable canvas sizes. The
 * canvas size has to be set before drawing, because the widget takes its own size from it and the
 * image is made to match.
 */
#include "Tavlen/editor/canvas/CenterGuideLines.h"

#include "QtTestApp.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <limits>

using tavlen::CenterGuideLines;

namespace {

using tavlen::testing::app;

QImage render(CenterGuideLines& guides) {
    QImage image(guides.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Only the children flag is passed, which leaves out the window background; otherwise the
    // check for an empty pixel could not work.
    guides.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The limits leave room for blending at a line's edge, and the alpha limit rejects a faint trace.
bool isYellow(QRgb c) { return qAlpha(c) > 200 && qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60; }

}  // namespace

TEST(CenterGuideLines, DrawsOnlyTheLinesItIsAskedFor) {
    app();
    struct Case {
        bool vertical, horizontal;
    };
    for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        CenterGuideLines guides;
        guides.setCanvas(QSizeF(200, 100));
        guides.setShowVertical(c.vertical);
        guides.setShowHorizontal(c.horizontal);
        ASSERT_EQ(guides.size(), QSize(200, 100));
        QImage image = render(guides);
        // The vertical line runs through x = 99.5...100.5, the horizontal one through y = 49.5...50.5.
        bool verticalSeen = isYellow(image.pixel(99, 10)) || isYellow(image.pixel(100, 10));
        bool horizontalSeen = isYellow(image.pixel(10, 49)) || isYellow(image.pixel(10, 50));
        EXPECT_EQ(verticalSeen, c.vertical) << c.vertical << c.horizontal;
        EXPECT_EQ(horizontalSeen, c.horizontal) << c.vertical << c.horizontal;
        EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0) << "nothing else is drawn";
        if (c.vertical) {
            EXPECT_TRUE(isYellow(image.pixel(99, 99)) || isYellow(image.pixel(100, 99)));
        }
    }
}

TEST(CenterGuideLines, NeverTakesPointerEventsAndIgnoresABadCanvas) {
    app();
    CenterGuideLines guides;
    EXPECT_TRUE(guides.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Each side is handled separately: a negative width becomes 0 while the height of 50 is kept.
    // A width that is not a number clears both sides.
    guides.setCanvas(QSizeF(std::numeric_limits<double>::quiet_NaN(), 50));
    EXPECT_EQ(guides.canvas(), QSizeF(0, 0));
    guides.setCanvas(QSizeF(-10, 50));
    EXPECT_EQ(guides.canvas(), QSizeF(0, 50));
}
