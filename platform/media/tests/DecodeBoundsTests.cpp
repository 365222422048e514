#include "platform/media/Composition.h"
#include "platform/media/FrameRenderer.h"
#include "platform/media/VideoFrameReader.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace platform::media;

namespace {

struct BoundsCase {
    double width, height, scale;
    QSize onCanvas, bounds;
};

// Mean absolute difference per colour channel, 0..255.
double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = a.constScanLine(y);
        const auto* q = b.constScanLine(y);
        for (int x = 0; x < a.width() * 4; ++x)
            if (x % 4 != 3) sum += std::abs(int(p[x]) - int(q[x]));
    }
    return sum / (a.width() * a.height() * 3.0);
}

}  // namespace

TEST(DecodeBounds, LandOnTheCanvasSizeWhenTheAspectAllowsItElseOnTheScale) {
    const BoundsCase cases[] = {
        // 237.375 rows: the width decides, the height gets a row to spare.
        {640, 360, 0.659375, QSize(422, 237), QSize(422, 238)},
        {320, 180, 0.66875, QSize(214, 120), QSize(214, 121)},
        // The height decides (640 × 0.6583 = 421.3 columns would miss 422 by rounding up).
        {360, 640, 0.659375, QSize(237, 422), QSize(238, 422)},
        // A layer squeezed in one direction keeps the aspect at the larger scale.
        {100, 100, 0.5, QSize(50, 30), QSize(50, 50)},
        // Too small to land on: the scale's own size, two pixels at least.
        {100, 100, 0.01, QSize(1, 1), QSize(2, 2)},
    };
    for (const BoundsCase& c : cases) {
        const QSize got = decodeBounds(c.width, c.height, c.scale, c.onCanvas);
        EXPECT_EQ(got, c.bounds) << c.width << "x" << c.height << " on " << c.onCanvas.width() << "x"
                                 << c.onCanvas.height();
    }
}

TEST(FrameRenderer, ALayerAPixelOffTheAspectOnTheCanvasIsDecodedAtItsSizeAndCopied) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    // 320 × 180 on a 214 × 120 canvas: the aspect kept gives 213.3 columns.
    const auto file = mediatest::cachedMedia(
        "decode-bounds-320x180.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=1", "-c:v", "libx264",
                                      "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    ASSERT_TRUE(std::filesystem::exists(file));
    auto movie = std::make_shared<SourceTrack>();
    movie->path = file;
    movie->duration = 1;
    movie->naturalWidth = 320;
    movie->naturalHeight = 180;
    movie->minFrameDuration = 1.0 / 30;
    auto composition = std::make_shared<Composition>();
    CompositionTrack& t = composition->addTrack(true);
    ASSERT_TRUE(t.insertTimeRange(0, 1, movie, MediaTime{0}));
    auto video = std::make_shared<VideoComposition>();
    video->renderWidth = 320;
    video->renderHeight = 180;
    VideoCompositionInstruction in;
    in.range = {MediaTime{0}, MediaTime{600}};
    LayerInstruction l;
    l.trackID = t.trackID();
    in.layers = {l};
    video->instructions = {in};
    FrameRendererOptions options;
    options.outputSize = QSize(214, 120);
    FrameRenderer renderer(composition, video, options);
    VideoFrameReader::Options at;
    at.maxWidth = 214;
    at.maxHeight = 121;
    at.applyRotation = false;
    VideoFrameReader reader(file, at);
    ASSERT_EQ(reader.displaySize(), QSize(214, 120));

    const double time = 10 / 30.0 + 1e-4;
    const QImage shown = renderer.render(time).copy();
    const QImage decoded = reader.frameAt(time);
    ASSERT_EQ(shown.size(), QSize(214, 120));
    ASSERT_EQ(decoded.size(), QSize(214, 120));
    // Copied as decoded: not a pixel resampled (the last column is picture, not background).
    for (int y = 0; y < shown.height(); ++y)
        ASSERT_EQ(std::memcmp(shown.constScanLine(y), decoded.constScanLine(y), 214 * 4), 0) << "row " << y;

    // And it is the movie's frame at that size, as ffmpeg scales it.
    const auto raw = mediatest::runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file.string(), "-vf",
                                         "select=eq(n\\,10),scale=214:120:flags=bilinear", "-frames:v", "1", "-f", "rawvideo",
                                         "-pix_fmt", "bgra", "-"});
    ASSERT_EQ(raw.out.size(), 214u * 120 * 4);
    QImage judged(214, 120, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 120; ++y) std::memcpy(judged.scanLine(y), raw.out.data() + y * 214 * 4, 214 * 4);
    EXPECT_LT(meanDifference(shown, judged), 4.0);
}
