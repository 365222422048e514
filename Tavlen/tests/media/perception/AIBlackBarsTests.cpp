#include "Tavlen/media/perception/AIBlackBars.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/media/VideoFrameReader.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace tavlen {
namespace {

using Luma = AIBlackBars::Luma;

// A luma of grey `content` with `rows` black rows at top and bottom and `columns` black
// columns at left and right.
Luma boxed(int w, int h, int rows, int columns, std::uint8_t content = 160, std::uint8_t bar = 0) {
    Luma l{w, h, std::vector<std::uint8_t>(std::size_t(w) * h, content)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (y < rows || y >= h - rows || x < columns || x >= w - columns) l.pixels[std::size_t(y) * w + x] = bar;
    return l;
}

TEST(AIBlackBars, LumaSizeFollowsTheLongerSideAndNeverEnlarges) {
    struct Case {
        int w, h, lw, lh;
    };
    for (const Case& c : {Case{1920, 1080, 256, 144}, Case{100, 50, 100, 50}, Case{3000, 2, 256, 1},
                          Case{1080, 1920, 144, 256}}) {
        QImage picture(c.w, c.h, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        auto luma = AIBlackBars::luma(picture, 256);
        ASSERT_TRUE(luma) << c.w << "x" << c.h;
        EXPECT_EQ(luma->width, c.lw) << c.w << "x" << c.h;
        EXPECT_EQ(luma->height, c.lh) << c.w << "x" << c.h;
        EXPECT_EQ(luma->pixels.size(), std::size_t(c.lw) * c.lh);
    }
}

TEST(AIBlackBars, TransparentPartsOfAPictureAreBlack) {
    QImage picture(40, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    auto luma = AIBlackBars::luma(picture, 256);
    ASSERT_TRUE(luma);
    for (auto v : luma->pixels) ASSERT_EQ(v, 0);
}

TEST(AIBlackBars, ReadsEachEdgeByItsBlackLinesAndTheStepIntoThePicture) {
    struct Case {
        const char* name;
        Luma luma;
        std::optional<AIBlackBars::Reading> reading;
    };
    Luma darkContent = boxed(256, 144, 18, 0, 30);  // step of 30 into dark picture: a bar
    // Dim, speckled picture after the band: not black, but no clear step either.
    Luma murky = boxed(256, 144, 18, 0, 5, 0);
    for (int y = 18; y < 126; ++y)
        for (int x = 0; x < 256; ++x)
            if ((x + y) % 4 == 0) murky.pixels[std::size_t(y) * 256 + x] = 50;
    // Two black rows at the top only.
    Luma twoRows = boxed(256, 144, 0, 0);
    for (int x = 0; x < 256; ++x) twoRows.pixels[std::size_t(x)] = twoRows.pixels[256 + std::size_t(x)] = 0;
    // One black column of 256 is under half a percent.
    Luma oneColumn = boxed(256, 144, 0, 0);
    for (int y = 0; y < 144; ++y) oneColumn.pixels[std::size_t(y) * 256] = 0;
    // A murky band but one bright pixel just inside it: the peak makes it a bar.
    Luma murkyPeak = murky;
    murkyPeak.pixels[std::size_t(18) * 256 + 100] = 120;
    const std::vector<Case> cases = {
        {"letterbox", boxed(256, 144, 18, 0), AIBlackBars::Reading{0.125, 0.125, 0.0, 0.0}},
        {"pillarbox", boxed(256, 144, 0, 32), AIBlackBars::Reading{0.0, 0.0, 0.125, 0.125}},
        {"dark content with a step", darkContent, AIBlackBars::Reading{0.125, 0.125, 0.0, 0.0}},
        {"murky content", murky, AIBlackBars::Reading{std::nullopt, std::nullopt, 0.0, 0.0}},
        {"murky with a bright pixel", murkyPeak, AIBlackBars::Reading{0.125, std::nullopt, 0.0, 0.0}},
        {"two rows", twoRows, AIBlackBars::Reading{2.0 / 144, 0.0, 0.0, 0.0}},
        {"one column is under half a percent", oneColumn, AIBlackBars::Reading{0.0, 0.0, 0.0, 0.0}},
        {"all black", boxed(256, 144, 0, 0, 0), std::nullopt},
        {"nine tenths black", boxed(256, 144, 65, 0), std::nullopt},
        {"nine tenths black sideways", boxed(256, 144, 0, 116), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(AIBlackBars::read(c.luma), c.reading) << c.name;
}

TEST(AIBlackBars, ALineIsBlackOnlyWhenItsMeanAndPeakAreBothLow) {
    Luma l = boxed(100, 100, 0, 0);
    // Row 0: mean about 15 with one pixel of 41, so it is not black.
    for (int x = 0; x < 100; ++x) l.pixels[std::size_t(x)] = 15;
    l.pixels[50] = 41;
    EXPECT_EQ(AIBlackBars::read(l)->top, 0.0);
    l.pixels[50] = 40;
    EXPECT_EQ(AIBlackBars::read(l)->top, 0.01);
}

TEST(AIBlackBars, BarsCombineAndDescribe) {
    Luma murky = boxed(256, 144, 18, 0, 5, 0);
    for (int y = 18; y < 126; ++y)
        for (int x = 0; x < 256; ++x)
            if ((x + y) % 4 == 0) murky.pixels[std::size_t(y) * 256 + x] = 50;
    ASSERT_EQ(AIBlackBars::read(murky)->top, std::nullopt);
    EXPECT_EQ(AIBlackBars::bars(murky), (AIBlackBars::Bars{0, 0, 0, 0}));
    EXPECT_EQ(AIBlackBars::bars(boxed(256, 144, 0, 0, 0)), std::nullopt);

    using R = AIBlackBars::Reading;
    EXPECT_EQ(AIBlackBars::combine({R{0.12, 0.1, std::nullopt, 0}, R{0.10, std::nullopt, std::nullopt, 0},
                                    R{std::nullopt, 0.2, std::nullopt, 0}, std::nullopt}),
              (AIBlackBars::Bars{0.10, 0.1, 0, 0}));
    EXPECT_EQ(AIBlackBars::combine({std::nullopt, std::nullopt}), std::nullopt);
    EXPECT_EQ(AIBlackBars::combine({}), std::nullopt);

    EXPECT_EQ(*AIBlackBars::describe(std::nullopt).stringValue(),
              "could not tell: the sampled frames were black or unreadable");
    EXPECT_EQ(*AIBlackBars::describe(AIBlackBars::Bars{0.004, 0.0049, 0, 0}).stringValue(), "none");
    const auto described = AIBlackBars::describe(AIBlackBars::Bars{0.125, 0.125, 0, 2.0 / 144});
    EXPECT_EQ(described, mcpkit::JSONValue::object({{"top", 0.125}, {"bottom", 0.125}, {"left", 0.0}, {"right", 0.014}}));
}

// Frames letterboxed and pillarboxed by ffmpeg's pad filter read as the padding it added.
TEST(AIBlackBarsJudged, FramesPaddedByFFmpegReadAsTheirPadding) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    struct Case {
        const char* name;
        const char* filter;
        AIBlackBars::Bars expected;
    };
    // testsrc2 is bright and busy at its edges, so each band ends in a clear step.
    const std::vector<Case> cases = {
        {"letterbox", "scale=1920:800,pad=1920:1080:0:140:black", {140.0 / 1080, 140.0 / 1080, 0, 0}},
        {"pillarbox", "scale=1440:1080,pad=1920:1080:240:0:black", {0, 0, 240.0 / 1920, 240.0 / 1920}},
        {"top only", "scale=1920:980,pad=1920:1080:0:100:black", {100.0 / 1080, 0, 0, 0}},
        {"full frame", "scale=1920:1080", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto movie = mediatest::cachedMedia(std::string("bars-") + c.name + ".mp4",
                                                  {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=10:duration=1",
                                                   "-vf", c.filter, "-c:v", "libx264", "-pix_fmt", "yuv420p"});
        platform::media::VideoFrameReader reader(movie);
        const QImage frame = reader.frameAt(0.5);
        ASSERT_FALSE(frame.isNull()) << c.name;
        auto luma = AIBlackBars::luma(frame, 256);
        ASSERT_TRUE(luma) << c.name;
        auto bars = AIBlackBars::bars(*luma);
        ASSERT_TRUE(bars) << c.name;
        // One luma row or column of the 256-pixel buffer either way (scaling blurs the edge).
        const double row = 1.0 / luma->height, column = 1.0 / luma->width;
        EXPECT_NEAR(bars->top, c.expected.top, row) << c.name;
        EXPECT_NEAR(bars->bottom, c.expected.bottom, row) << c.name;
        EXPECT_NEAR(bars->left, c.expected.left, column) << c.name;
        EXPECT_NEAR(bars->right, c.expected.right, column) << c.name;
    }
}

}  // namespace
}  // namespace tavlen
