// The covers of the live preview over a player frame, judged against ffmpeg's own blur and
// mosaic on the same picture.
#include "Tavlen/tests/media/MediaFixtures.h"

#include "model/timeline/TimelineState.h"
#include "Tavlen/media/composition/CoverPreviewLayer.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace tavlen;
using mediatest::runTool;

namespace {

constexpr int W = 320, H = 180;

// testsrc2's first frame as ffmpeg draws it, as the player would hand it in.
QImage playerFrame() {
    const auto run = runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                              "testsrc2=size=320x180:rate=1:duration=1", "-frames:v", "1", "-f", "rawvideo",
                              "-pix_fmt", "bgra", "-"});
    if (run.exitCode != 0 || run.out.size() != std::size_t(W) * H * 4) return {};
    QImage frame(W, H, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < H; ++y) std::memcpy(frame.scanLine(y), run.out.data() + std::size_t(y) * W * 4, W * 4);
    return frame;
}

// ffmpeg's filter on the area (x, y, w, h) of the same frame, as BGRA.
std::string ffmpegArea(const std::string& filter, int x, int y, int w, int h) {
    return runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc2=size=320x180:rate=1:duration=1", "-frames:v", "1", "-vf",
                    "crop=" + std::to_string(w) + ":" + std::to_string(h) + ":" + std::to_string(x) + ":" +
                        std::to_string(y) + ",format=rgb24," + filter + ",format=bgra",
                    "-f", "rawvideo", "-"})
        .out;
}

// The mean absolute difference of the colour channels of a picture and BGRA bytes.
double meanDifference(const QImage& picture, const std::string& bgra) {
    if (bgra.size() != std::size_t(picture.width()) * picture.height() * 4) return 255;
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            const auto* b = reinterpret_cast<const unsigned char*>(bgra.data()) + (std::size_t(y) * picture.width() + x) * 4;
            sum += std::abs(qBlue(p) - b[0]) + std::abs(qGreen(p) - b[1]) + std::abs(qRed(p) - b[2]);
        }
    return sum / (3.0 * picture.width() * picture.height());
}

CoverStack::Entry entry(ShapeKind kind, double x, double y, double w, double h, double amount) {
    return {kind, {x, y, w, h}, amount};
}

}  // namespace

TEST(CoverPreviewLayer, CoveredAreasMatchFFmpegsBlurAndMosaic) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const QImage frame = playerFrame();
    ASSERT_FALSE(frame.isNull());
    CoverPreviewLayer layer;
    EXPECT_FALSE(layer.isShown());
    EXPECT_TRUE(layer.regions(frame).empty());
    // A mosaic of 10-pixel blocks (amount × 180 / 1080 = 10) over pixels 80…240 × 40…140, and a
    // blur of sigma 3 overlapping it.
    CoverStack covers;
    covers.entries = {entry(ShapeKind::mosaic, 0.25, 40.0 / H, 0.5, 100.0 / H, 60),
                      entry(ShapeKind::blur, 0.5, 0.5, 0.25, 0.4, 18)};
    EXPECT_TRUE(layer.apply(covers, {}));
    EXPECT_TRUE(layer.isShown());
    const auto& regions = layer.regions(frame);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].area, QRect(80, 40, 160, 100));
    EXPECT_EQ(regions[1].area, QRect(160, 90, 80, 72));
    EXPECT_LT(meanDifference(regions[0].picture, ffmpegArea("pixelize=w=10:h=10:mode=avg", 80, 40, 160, 100)), 2.0);
    // The blur works on the player's picture, not on the mosaic beneath it; gblur's edges
    // differ a little from our repeated edge pixels, hence the looser bound.
    EXPECT_LT(meanDifference(regions[1].picture, ffmpegArea("gblur=sigma=3:steps=3", 160, 90, 80, 72)), 4.0);

    if (const char* dir = std::getenv("TAVLEN_COVER_LOOK_DIR")) {
        std::filesystem::create_directories(dir);
        QImage shown(2 * W + 40, 2 * H + 40, QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::black);
        QPainter p(&shown);
        const QRectF target(20, 20, 2 * W, 2 * H);
        p.drawImage(target, frame);
        layer.paint(p, target, frame);
        p.end();
        shown.save(QString(dir) + "/covers.png");
    }
}

TEST(CoverPreviewLayer, WorksOncePerFrameAndPaintsOnlyTheCoveredAreas) {
    QImage frame(64, 36, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x) frame.setPixel(x, y, (x / 2 + y / 2) % 2 ? 0xFFFF0000 : 0xFF000000);
    CoverPreviewLayer layer;
    CoverStack covers;
    covers.entries = {entry(ShapeKind::mosaic, 0, 0, 0.5, 0.5, 4 * 1080.0 / 36), entry(ShapeKind::blur, 0.5, 0.5, 0.5, 0.5, 0)};
    // A look that turns pure red into a dark grey (0.126 of white) and leaves black black.
    const FilterStack grade({{FilterPreset::inkShadow, 1}});
    ASSERT_TRUE(layer.apply(covers, grade));
    // The same covers and looks again change nothing; the same frame is not worked again.
    EXPECT_FALSE(layer.apply(covers, grade));
    ASSERT_EQ(layer.regions(frame).size(), 1u);  // a strength of 0 covers nothing
    layer.regions(frame);
    EXPECT_EQ(layer.renders(), 1);
    // The looks come before the cover: 2 × 2 black and red squares in 4-pixel blocks, greyed
    // first, average to half of that grey (the other order would give black).
    const QImage& picture = layer.regions(frame)[0].picture;
    EXPECT_NEAR(qRed(picture.pixel(1, 1)), 16, 1);
    EXPECT_NEAR(qGreen(picture.pixel(1, 1)), 16, 1);
    EXPECT_NEAR(qBlue(picture.pixel(1, 1)), 16, 1);

    // Painted over the frame shown at twice its size with a margin: only the covered quarter
    // changes.
    QImage shown(148, 92, QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::blue);
    QPainter p(&shown);
    layer.paint(p, QRectF(10, 10, 128, 72), frame);
    p.end();
    EXPECT_EQ(layer.renders(), 1);
    EXPECT_NEAR(qGreen(shown.pixel(20, 20)), 16, 2);
    EXPECT_EQ(shown.pixel(100, 60), QColor(Qt::blue).rgb());
    EXPECT_EQ(shown.pixel(5, 5), QColor(Qt::blue).rgb());
    EXPECT_FALSE(CoverPreviewLayer::hitTest());

    // A new frame, or other covers, are worked again.
    QImage next = frame.copy();
    layer.regions(next);
    EXPECT_EQ(layer.renders(), 2);
    covers.entries[0].amount *= 2;
    EXPECT_TRUE(layer.apply(covers, grade));
    layer.regions(next);
    EXPECT_EQ(layer.renders(), 3);

    // From the timeline: the covers active at the shown time.
    TimelineState state;
    state.shapes = {ShapeAnnotation(platform::Uuid::random(), ShapeKind::blur, 1, 2, SubtitleColor::yellow, 6, 0.5, 0.5,
                                    0.5, 0.5, 0)};
    layer.apply(state, 0.5, grade);
    EXPECT_FALSE(layer.isShown());
    layer.apply(state, 1, grade);
    EXPECT_TRUE(layer.isShown());
    layer.apply(state, 3, grade);
    EXPECT_FALSE(layer.isShown());
}
