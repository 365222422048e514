/*
 * Checks how a thumbnail strip cuts a clip into tiles and gets its pictures. The painter tests
 * feed invented sizes, zooms and speeds to the arithmetic for tile width, time step and sample
 * time, with no movie behind the clip. The view test draws a real movie whose tiles load in the
 * background, so it renders once to request them, waits, and renders again. An image clip follows,
 * which waits for its still instead.
 */
#include "Tavlen/media/thumbnails/ClipThumbnailCache.h"
#include "Tavlen/media/thumbnails/ThumbnailPainter.h"
#include "Tavlen/media/thumbnails/ThumbnailStripView.h"
#include "Tavlen/media/thumbnails/ThumbnailTileCache.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "core/media/FileURL.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include <cmath>
#include <thread>

using namespace tavlen;

namespace {

EditClip movie(double width, double height, double fps) {
    EditClip c;
    c.sourceURL = "file:///nonexistent/movie.mov";
    c.sourceDuration = 60;
    MediaInfo info;
    info.displaySize = {width, height};
    info.frameRate = fps;
    c.info = info;
    return c;
}

}  // namespace

TEST(ThumbnailPainterTest, TileWidthsFollowTheAspectWithinLimits) {
    // At a height of 40, 1080x1920 would come to 22.5 and 4000x1000 to 160, so 24 and 100 are the
    // limits at work. A height of 0 gives no aspect to use and falls back to 16:9.
    const std::vector<std::tuple<double, double, double>> cases = {
        {1920, 1080, 40 * 1920.0 / 1080}, {1080, 1920, 24}, {4000, 1000, 100}, {100, 0, 40 * 16.0 / 9}};
    for (auto [w, h, expected] : cases) {
        ThumbnailPainter p;
        p.clip = movie(w, h, 30);
        EXPECT_NEAR(p.tileWidth(40), expected, 1e-9) << w << "x" << h;
    }
    ThumbnailPainter none;
    EXPECT_NEAR(none.tileWidth(36), 64, 1e-9);  // no info: 16:9
}

TEST(ThumbnailPainterTest, StepsGrowWithTheZoomAndTimesSitAtStepCentres) {
    struct Case {
        double pps, speed, fps, step;
    };
    // A 72 point tile at 100 pps spans 0.72 s and gets step 1; at 1000 pps it spans 0.072 s and
    // gets 0.125. At 10000 pps the span is shorter than a frame, so the step stops at 1/30. At 0.5
    // fps a frame lasts 2 s, yet the step stays at 1.
    const std::vector<Case> cases = {
        {100, 1, 30, 1}, {1000, 1, 30, 0.125}, {10000, 1, 30, 1.0 / 30}, {100, 0.01, 30, 0.0625}, {10000, 1, 0.5, 1},
    };
    for (const auto& c : cases) {
        ThumbnailPainter p;
        p.clip = movie(1920, 1080, c.fps);
        p.clip.speed = c.speed;
        p.pps = c.pps;
        EXPECT_NEAR(p.quantisationStep(72), c.step, 1e-12) << c.pps << " pps, speed " << c.speed;
    }
    ThumbnailPainter p;
    p.clip = movie(1920, 1080, 30);
    p.clip.sourceStart = 10.2;
    p.pps = 100;
    EXPECT_NEAR(p.tileTime(0, 72, 720, 1), 10.5, 1e-12);
    // The last tile never asks past 1 ms before the window's end.
    p.clip.sourceDuration = 2;
    // The window ends at 10.2 + 2 = 12.2 s, so the time is held at 12.199. That lies in step 365
    // of 1/30 s, whose centre is 365.5 / 30, about 12.183.
    EXPECT_NEAR(p.tileTime(9, 72, 200, 1.0 / 30), (std::floor(12.199 * 30) + 0.5) / 30, 1e-12);
}

TEST(ThumbnailStripViewTest, FillsInFromTheCacheAndLooksRight) {
    mediatest::app();
    const auto& fx = mediatest::fixtures();
    ThumbnailTileCache tiles;
    ClipThumbnailCache stills;
    ThumbnailStripView view(nullptr, &tiles, &stills);
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(fx.gop);  // testsrc2, 12 s, 64×48
    clip.sourceDuration = 12;
    MediaInfo info;
    info.displaySize = {64, 48};
    info.frameRate = 10;
    clip.info = info;
    view.resize(600, 45);
    view.setPixelsPerSecond(50);
    view.setClip(clip);
    QImage first(view.size(), QImage::Format_ARGB32_Premultiplied);
    first.fill(QColor(40, 40, 48));
    view.render(&first);  // nothing loaded yet: the background only, and the frames requested
    tiles.waitUntilIdle();
    // An idle cache is not enough: the view also needs the event loop to turn before its revision
    // rises, here for up to 250 ms.
    for (int i = 0; i < 50 && view.revision() == 0; ++i) {
        mediatest::app().processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(view.revision(), 0);
    QImage shot(view.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(40, 40, 48));
    view.render(&shot);
    shot.save("/tmp/orvik-thumbnail-strip.png");
    // Every tile drew a picture: the middle row differs from the background in each tile.
    const double T = 45 * 64.0 / 48;
    // T is 60, so ten tiles fill the 600 points and are sampled at x = 30, 90 and so on to 570.
    for (int i = 0; i * T < 600; ++i) {
        int x = static_cast<int>(i * T + T / 2);
        if (x >= 600) break;
        EXPECT_NE(shot.pixel(x, 22), first.pixel(x, 22)) << "tile " << i;
    }

    // An image clip draws its still in every tile and asks the tile cache for nothing.
    ThumbnailTileCache otherTiles;
    ThumbnailStripView stillView(nullptr, &otherTiles, &stills);
    EditClip image;
    image.sourceURL = FileURL::fromPath(fx.still);
    image.stillImageURL = FileURL::fromPath(fx.still);
    image.sourceDuration = 5;
    stillView.resize(300, 40);
    bool loaded = false;
    // Connected before setClip, so that a still that is ready at once is not missed.
    QObject::connect(&stillView, &ThumbnailStripView::stillLoaded, [&] { loaded = true; });
    stillView.setClip(image);
    for (int i = 0; i < 200 && !loaded; ++i) {
        mediatest::app().processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(stillView.still().isNull());
    QImage s(stillView.size(), QImage::Format_ARGB32_Premultiplied);
    stillView.render(&s);
    s.save("/tmp/orvik-thumbnail-still-strip.png");
    EXPECT_TRUE(otherTiles.queuedKeys().empty());
    EXPECT_FALSE(otherTiles.isDraining());
}
