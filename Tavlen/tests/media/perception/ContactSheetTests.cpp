/*
 * Checks how frames become one contact sheet: the grid chosen for their number and shape, the
 * sheet's size, the placing of pictures and labels, and the shrinking and JPEG encoding of single
 * pictures. Frames are plain coloured images, so a few sampled pixels tell picture, background and
 * label box apart. The render and picture tests call gui() first, since Qt needs its application
 * object for text; the grid tests are pure arithmetic.
 */
#include "Tavlen/media/perception/ContactSheet.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>

namespace tavlen {
namespace {

using ContactSheet::Grid;

// Reuses an existing QGuiApplication because Qt allows one application object per process. Qt
// keeps references to argc and argv, so they are static, and the platform variable must be set
// before the constructor reads it.
QGuiApplication& gui() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "tavlen_media_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

QImage solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

struct GridCase {
    int count;
    int width, height;
    // Columns come first, then rows: six 1920x1080 frames as {2, 3} make a ratio of about 1.19,
    // nearer 4:3 than the 2.67 of {3, 2}.
    Grid expected;
};

TEST(ContactSheetGrid, PicksTheLayoutClosestToFourByThree) {
    const GridCase cases[] = {
        {6, 1920, 1080, {2, 3}}, {12, 1920, 1080, {3, 4}}, {6, 1080, 1920, {3, 2}}, {2, 1920, 1080, {1, 2}},
        {4, 1920, 1080, {2, 2}}, {2, 1080, 1920, {2, 1}}, {7, 1920, 1080, {4, 2}},  {5, 1920, 1080, {3, 2}},
        {5, 1080, 1920, {3, 2}}, {5, 1440, 1080, {3, 2}}, {1, 1920, 1080, {1, 1}},  {0, 1920, 1080, {1, 1}},
    };
    for (const GridCase& c : cases)
        EXPECT_EQ(ContactSheet::contactSheetGrid(c.count, ContactSheet::frameAspect(c.width, c.height)), c.expected)
            << c.count << " frames of " << c.width << "x" << c.height;
}

TEST(ContactSheetGrid, AOnePixelHighFrameCountsItsWidthAsTheRatio) {
    EXPECT_DOUBLE_EQ(ContactSheet::frameAspect(300, 1), 300);
    // A height of 0 counts as 1, so the ratio stays finite.
    EXPECT_DOUBLE_EQ(ContactSheet::frameAspect(300, 0), 300);
}

struct SheetCase {
    int frames;
    int width, height;
    int sizeIndex;
    QSize expected;
};

TEST(ContactSheetRender, SheetSizesFollowTheSizeTable) {
    gui();
    // In the first case two columns with a 4-pixel gap are (1152 - 4) / 2 = 574 wide and 322.875
    // high; three rows and two gaps make 976.6, rounded to 977.
    const SheetCase cases[] = {
        {6, 1920, 1080, 1, {1152, 977}},  {6, 1080, 1920, 1, {1152, 1360}}, {1, 1080, 1920, 2, {720, 1280}},
        {1, 1920, 1080, 0, {512, 288}},   {1, 320, 180, 1, {768, 432}},     {12, 1920, 1080, 2, {1536, 1158}},
    };
    for (const SheetCase& c : cases) {
        std::vector<ContactSheet::LabelledFrame> frames;
        for (int i = 0; i < c.frames; ++i) frames.push_back({"1.00s", solid(c.width, c.height, Qt::red)});
        const QImage sheet = ContactSheet::renderContactSheet(frames, c.sizeIndex);
        EXPECT_EQ(sheet.size(), c.expected) << c.frames << " frames of " << c.width << "x" << c.height;
    }
}

TEST(ContactSheetRender, NoFramesGiveNoSheet) {
    gui();
    EXPECT_TRUE(ContactSheet::renderContactSheet({}, 1).isNull());
}

TEST(ContactSheetRender, CellsKeepTheFirstFramesShapeWithGreyBesideOthers) {
    gui();
    // A portrait first frame makes portrait cells; the landscape second frame is centred with
    // the grey background above and below it.
    std::vector<ContactSheet::LabelledFrame> frames{{"", solid(1080, 1920, Qt::red)}, {"", solid(1920, 1080, Qt::blue)}};
    const QImage sheet = ContactSheet::renderContactSheet(frames, 1);
    ASSERT_EQ(sheet.size(), QSize(1152, 1020));
    const int cellWidth = (1152 - 4) / 2;
    // Despite the name, row 1015 is near the bottom edge. The blue picture is 574 wide and about
    // 323 high, so it covers roughly rows 349 to 671 of 1020 and leaves this sample on the
    // background.
    const QColor top = sheet.pixelColor(cellWidth + 4 + cellWidth / 2, 1015);
    const QColor middle = sheet.pixelColor(cellWidth + 4 + cellWidth / 2, 510);
    EXPECT_NEAR(top.red(), 31, 2);
    EXPECT_NEAR(top.blue(), 31, 2);
    EXPECT_GT(middle.blue(), 200);
    EXPECT_GT(sheet.pixelColor(cellWidth / 2, 900).red(), 200);
    // The gap between the cells stays grey.
    EXPECT_NEAR(sheet.pixelColor(cellWidth + 2, 900).red(), 31, 2);
}

TEST(ContactSheetRender, TheLabelSitsInTheTopLeftCornerOnADarkBox) {
    gui();
    std::vector<ContactSheet::LabelledFrame> frames{{"12.50s", solid(1920, 1080, Qt::white)}};
    const QImage sheet = ContactSheet::renderContactSheet(frames, 1);
    ASSERT_FALSE(sheet.isNull());
    // Inside the label box, near its corner but clear of the glyphs: the white frame shows
    // through 0.6 black.
    const QColor box = sheet.pixelColor(14, 7);
    // White under 0.6 black keeps 0.4 of 255, about 102.
    EXPECT_LT(box.red(), 130);
    EXPECT_GT(box.red(), 80);
    // Far from the label the frame is untouched.
    EXPECT_GT(sheet.pixelColor(700, 400).red(), 250);
}

TEST(ContactSheetPictures, DownscaledNeverEnlargesAndKeepsProportions) {
    gui();
    EXPECT_EQ(ContactSheet::downscaled(solid(1920, 1080, Qt::red), 768)->size(), QSize(768, 432));
    EXPECT_EQ(ContactSheet::downscaled(solid(640, 360, Qt::red), 768)->size(), QSize(640, 360));
    // In proportion the height would be 0.17 pixels; it is held at 1 so that a picture remains.
    EXPECT_EQ(ContactSheet::downscaled(solid(3000, 2, Qt::red), 256)->size(), QSize(256, 1));
    EXPECT_FALSE(ContactSheet::downscaled(QImage(), 768));
}

TEST(ContactSheetPictures, JpegDataReadsBackAtItsSize) {
    gui();
    const auto bytes = ContactSheet::jpegData(solid(320, 200, Qt::green), 0.8);
    ASSERT_TRUE(bytes);
    // FF D8 opens a JPEG stream. The cast matters where char is signed, as 0xFF would then compare
    // as -1.
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[1]), 0xD8);
    const QImage back = QImage::fromData(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())), "JPG");
    EXPECT_EQ(back.size(), QSize(320, 200));
    EXPECT_FALSE(ContactSheet::jpegData(QImage(), 0.8));
}

}  // namespace
}  // namespace tavlen
