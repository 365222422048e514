// How many threads a colour cube splits a picture over, that the split never shows, and that a
// pixel graded in a run of like ones comes out as it does alone.
#include "platform/media/ColorCube.h"

#include <gtest/gtest.h>

#include <QImage>

#include <iterator>
#include <vector>

using namespace platform::media;

TEST(ColorCube, SplitsOnlyPicturesWorthTheThreads) {
    struct Case {
        int wanted, width, height, threads;
    };
    const Case cases[] = {
        {0, 540, 304, 1},    // a preview-sized picture: on the calling thread
        {0, 512, 512, 1},    //
        {0, 1024, 512, 2},   //
        {0, 1920, 1080, 7},  //
        {0, 7680, 4320, 8},  // never more than eight
        {0, 0, 0, 1},        //
        {0, -5, 100, 1},     //
        {3, 16, 16, 3},      // asked for: as asked
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorCube::threadsFor(c.wanted, c.width, c.height), c.threads) << c.width << "x" << c.height;
}

TEST(ColorCube, APictureSplitOverThreadsIsGradedAsOnOne) {
    // A 2 × 2 × 2 cube that turns every colour round (red from blue, green from red, blue from green).
    std::vector<float> table;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) table.insert(table.end(), {float(b), float(r), float(g), 0.0f});
    const ColorCube cube(table, 2);
    QImage picture(1100, 600, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    QImage one = picture.copy(), split = picture.copy(), automatic = picture.copy();
    cube.apply(one, 1);
    cube.apply(split, 5);
    cube.apply(automatic);
    EXPECT_EQ(split, one);
    EXPECT_EQ(automatic, one);
    EXPECT_NE(one, picture);
}

TEST(ColorCube, APixelInARunIsGradedAsOnItsOwn) {
    // A 3 × 3 × 3 cube that bends every channel, so that points between the lattice differ.
    std::vector<float> table;
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r)
                table.insert(table.end(), {float(r * r) / 4, float(g) / 2 * 0.8f + 0.1f, 1.0f - float(b) / 2, 0.0f});
    const ColorCube cube(table, 3);
    // Rows of runs: opaque, half covered, transparent with and without colour, and the same
    // pixel again after another one and at the start of the next row.
    const QRgb pixels[] = {qRgb(200, 30, 90),          qRgb(200, 30, 90),          qRgba(60, 10, 40, 128),
                           qRgba(60, 10, 40, 128),     0,                          qRgba(9, 9, 9, 0),
                           qRgba(9, 9, 9, 0),          qRgb(200, 30, 90),          qRgb(17, 240, 3),
                           qRgb(17, 240, 3),           qRgb(17, 240, 3),           0};
    const int n = static_cast<int>(std::size(pixels));
    QImage picture(n, 3, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < n; ++x) picture.setPixel(x, y, pixels[(x + 7 * y) % n]);
    QImage graded = picture.copy();
    cube.apply(graded, 1);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < n; ++x) {
            QImage alone(1, 1, QImage::Format_ARGB32_Premultiplied);
            alone.setPixel(0, 0, picture.pixel(x, y));
            cube.apply(alone, 1);
            EXPECT_EQ(graded.pixel(x, y), alone.pixel(0, 0)) << x << "," << y;
        }
    EXPECT_NE(graded, picture);
}

TEST(ColorCube, ColoursThatShareAMemoSlotAreEachGradedAsOnTheirOwn) {
    std::vector<float> table;
    for (int b = 0; b < 5; ++b)
        for (int g = 0; g < 5; ++g)
            for (int r = 0; r < 5; ++r)
                table.insert(table.end(), {float(r * g) / 16, float(4 - b) / 4 * 0.9f, float(r + b) / 8, 0.0f});
    const ColorCube cube(table, 5);
    // Far more colours than the memo has slots, each coming back now and then: later ones push
    // earlier ones out of a slot, and one colour follows another in its slot.
    std::uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    std::vector<QRgb> palette;
    for (int i = 0; i < 9000; ++i) {
        const std::uint32_t v = next();
        const int a = i % 5 == 0 ? static_cast<int>(v >> 24) : 255;
        palette.push_back(i % 97 == 0 ? 0 : qPremultiply(qRgba(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, a)));
    }
    QImage picture(211, 97, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, x % 4 == 3 ? picture.pixel(x - 1, y) : palette[next() % palette.size()]);
    QImage graded = picture.copy();
    cube.apply(graded, 1);
    QImage alone(1, 1, QImage::Format_ARGB32_Premultiplied);
    int wrong = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            alone.setPixel(0, 0, picture.pixel(x, y));
            cube.apply(alone, 1);
            if (graded.pixel(x, y) != alone.pixel(0, 0) && ++wrong <= 5)
                ADD_FAILURE() << x << "," << y << ": " << std::hex << graded.pixel(x, y) << " alone " << alone.pixel(0, 0);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(ColorCube, APictureGradedIntoAnotherIsGradedAsInPlace) {
    std::vector<float> table;
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r)
                table.insert(table.end(), {float(r * r) / 4, float(g) / 2 * 0.8f + 0.1f, 1.0f - float(b) / 2, 0.0f});
    const ColorCube cube(table, 3), identity({}, 1);
    auto picture = [](int w, int h, QImage::Format format) {
        QImage image(w, h, format);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int a = format == QImage::Format_RGB32 ? 255 : (x * 37 + y * 11) % 256;
                // Runs of equal pixels, colours that come back, translucent and transparent ones.
                const int v = (x / 3 + y) % 7 * 36;
                image.setPixel(x, y, qPremultiply(qRgba(v, 255 - v, (x * y) % 256, a)));
            }
        return image;
    };
    struct Case {
        const char* name;
        const ColorCube* cube;
        QImage source;
        QImage into;
        bool graded;
    };
    const QImage opaque = picture(161, 37, QImage::Format_RGB32);
    const QImage translucent = picture(160, 90, QImage::Format_ARGB32_Premultiplied);
    Case cases[] = {
        {"translucent", &cube, translucent, QImage(160, 90, QImage::Format_ARGB32_Premultiplied), true},
        {"opaque, odd width", &cube, opaque, QImage(161, 37, QImage::Format_RGB32), true},
        {"split over threads", &cube, picture(300, 200, QImage::Format_ARGB32_Premultiplied),
         QImage(300, 200, QImage::Format_ARGB32_Premultiplied), true},
        {"a cube that changes nothing", &identity, translucent, QImage(160, 90, QImage::Format_ARGB32_Premultiplied), true},
        {"another size", &cube, translucent, QImage(161, 90, QImage::Format_ARGB32_Premultiplied), false},
        {"another format", &cube, translucent, QImage(160, 90, QImage::Format_RGB32), false},
        {"straight alpha", &cube, picture(16, 9, QImage::Format_ARGB32), QImage(16, 9, QImage::Format_ARGB32), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.into.fill(0x12345678);
        const QImage untouched = c.into.copy();
        const bool split = c.source.height() >= 200;
        ASSERT_EQ(c.cube->applyInto(c.source, c.into, split ? 3 : 1), c.graded);
        if (!c.graded) {
            EXPECT_EQ(c.into, untouched);
            continue;
        }
        QImage inPlace = c.source.copy();
        c.cube->apply(inPlace, 1);
        EXPECT_EQ(c.into, inPlace);
    }
}
