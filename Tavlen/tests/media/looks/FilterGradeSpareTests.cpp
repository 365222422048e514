// Grading into a spare picture: the same colours as a fresh graded copy, in the spare's memory
// when nobody else holds it, and never in a picture still held elsewhere (one on screen).
#include "Tavlen/media/looks/FilterGrade.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

using namespace tavlen;

namespace {

QImage ramp() {
    QImage image(64, 16, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 4, 255 - x * 4, y * 16));
    return image;
}

FilterStack lookStack() {
    FilterStack stack;
    stack.entries = {{FilterPreset::tealOrange, 1.0}};
    return stack;
}

}  // namespace

TEST(FilterGradeSpares, AFreeSpareTakesTheGradeAndAHeldOneIsLeftAlone) {
    const QImage picture = ramp();
    const FilterStack stack = lookStack();
    const QImage expected = FilterGrade::graded(picture, stack);
    ASSERT_NE(expected, picture) << "the look must change the picture";

    // A spare left over from an earlier frame (graded already): its old pixels must not show.
    std::vector<QImage> spares{FilterGrade::graded(expected, stack)};
    const uchar* spareBits = spares.front().constBits();
    const QImage out = FilterGrade::graded(picture, stack, spares);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out.constBits(), spareBits) << "drawn in the spare's memory";
    EXPECT_TRUE(spares.empty());

    // A spare still held elsewhere, or of another size, is not drawn into.
    const QImage onScreen = expected.copy();
    spares = {onScreen, QImage(8, 8, QImage::Format_ARGB32_Premultiplied)};
    const QImage again = FilterGrade::graded(picture, stack, spares);
    EXPECT_EQ(again, expected);
    EXPECT_NE(again.constBits(), onScreen.constBits());
    EXPECT_EQ(onScreen, expected);
    EXPECT_EQ(spares.size(), 2u);

    // No looks: the picture itself, the spares untouched.
    EXPECT_EQ(FilterGrade::graded(picture, FilterStack{}, spares).constBits(), picture.constBits());
    EXPECT_EQ(spares.size(), 2u);
}

TEST(FilterGradeSpares, WithoutASpareEveryFormatIsGradedAsAFreshCopy) {
    const FilterStack stack = lookStack();
    const QImage formats[] = {ramp(), ramp().convertToFormat(QImage::Format_RGB32),
                              ramp().convertToFormat(QImage::Format_ARGB32), ramp().convertToFormat(QImage::Format_RGB888)};
    for (const QImage& picture : formats) {
        SCOPED_TRACE(picture.format());
        std::vector<QImage> spares;
        const QImage out = FilterGrade::graded(picture, stack, spares);
        EXPECT_EQ(out, FilterGrade::graded(picture, stack));
        EXPECT_NE(out.constBits(), picture.constBits());
    }
}
