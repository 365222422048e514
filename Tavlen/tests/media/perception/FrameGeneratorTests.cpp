/*
 * Checks the pictures a FrameGenerator reads from media files: their size and orientation, which
 * times have an answer, and whether the right frame is returned. The movies are small generated
 * ones, and one of them is cut short on purpose. The last test compares the pictures with frames
 * that ffmpeg extracts, using meanDifference() as the measure. One generator serves several times
 * in a row, so a failed time must not spoil the next.
 */
#include "Tavlen/media/perception/FrameGenerator.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace tavlen {
namespace {

// Mean absolute difference per channel of two pictures of one size.
double meanDifference(const QImage& a, const QImage& b) {
    // RGB888 gives both pictures three bytes a pixel in the same order, whatever format they
    // arrived in.
    const QImage p = a.convertToFormat(QImage::Format_RGB888), q = b.convertToFormat(QImage::Format_RGB888);
    // Different sizes give a huge value, so an upper-bound check fails instead of reading past a
    // row.
    if (p.size() != q.size()) return 1e9;
    double sum = 0;
    for (int y = 0; y < p.height(); ++y) {
        const uchar* r = p.constScanLine(y);
        const uchar* s = q.constScanLine(y);
        // The loop stops at width * 3 because scan lines may carry padding bytes at the end.
        for (int x = 0; x < p.width() * 3; ++x) sum += std::abs(int(r[x]) - int(s[x]));
    }
    return sum / (double(p.width()) * p.height() * 3);
}

TEST(FrameGenerator, PicturesAreUprightAndFitTheBoxWithoutGrowing) {
    const auto& f = mediatest::fixtures();
    struct Case {
        std::filesystem::path file;
        FrameGeneratorSettings settings;
        QSize expected;
    };
    const auto hd = mediatest::cachedMedia("generator-1080p.mp4", {"-f", "lavfi", "-i",
                                                                    "testsrc2=size=1920x1080:rate=24:duration=1",
                                                                    "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const std::vector<Case> cases = {
        {hd, FrameGeneratorSettings::fileMoments(), {1280, 720}},
        {hd, FrameGeneratorSettings::middleFrames(), {768, 432}},
        {hd, FrameGeneratorSettings::clipSampler(256), {256, 144}},
        {f.rotated, FrameGeneratorSettings::fileMoments(), {90, 160}},
        {f.h264Audio, FrameGeneratorSettings::fileMoments(), {320, 240}},
        {f.still, FrameGeneratorSettings::clipSampler(96), {96, 54}},
    };
    // The larger movie is shrunk to each setting's box, the 320x240 one keeps its size, and the
    // rotated one comes out as 90x160 although it is stored as 160x90.
    for (const Case& c : cases) {
        FrameGenerator generator(c.file, c.settings);
        auto image = generator.image(0.5);
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(image->size(), c.expected) << c.file;
    }
}

TEST(FrameGenerator, EachTimeFailsAloneAndNegativeTimesReadTheFirstFrame) {
    FrameGenerator generator(mediatest::fixtures().h264Audio, FrameGeneratorSettings::fileMoments());
    auto first = generator.image(0);
    ASSERT_TRUE(first);
    auto negative = generator.image(-3);
    ASSERT_TRUE(negative);
    EXPECT_LT(meanDifference(*first, *negative), 0.01);
    EXPECT_FALSE(generator.image(5));  // the movie lasts 1 s
    // NaN fails like a time past the end, and the request for 0.9 below shows that the same
    // generator still works after both failures.
    EXPECT_FALSE(generator.image(std::nan("")));
    EXPECT_TRUE(generator.image(0.9));
    // Within the tolerance after the end, the last frame answers.
    EXPECT_TRUE(generator.image(1.05));

    // A file that cannot be opened is reported through plain fallback values: no picture, duration
    // 0, no video track and a 16:9 size.
    FrameGenerator missing("/nonexistent/movie.mp4", FrameGeneratorSettings::fileMoments());
    EXPECT_FALSE(missing.image(0));
    EXPECT_EQ(FrameReading::duration("/nonexistent/movie.mp4"), 0);
    EXPECT_FALSE(FrameReading::hasVideoTrack("/nonexistent/movie.mp4"));
    EXPECT_EQ(FrameReading::naturalSize("/nonexistent/movie.mp4"), QSize(16, 9));
    EXPECT_FALSE(FrameReading::hasVideoTrack(mediatest::fixtures().audioOnly));
    EXPECT_FALSE(FrameReading::hasVideoTrack(mediatest::fixtures().still));
    // This is the stored size before rotation, while image() returns the upright 90x160 picture.
    EXPECT_EQ(FrameReading::naturalSize(mediatest::fixtures().rotated), QSize(160, 90));
}

// A file cut off after its first seconds (its index still lists every frame) has no picture of
// a later moment, at any caller's tolerance; its early moments still answer.
TEST(FrameGenerator, ACutOffFileHasNoPictureOfTheMomentsItLost) {
    // With faststart the index stands at the front of the file, so it survives when the end is cut
    // away.
    const auto whole = mediatest::cachedMedia("generator-faststart.mp4",
                                              {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=10",
                                               "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart"});
    std::ifstream in(whole, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto cut = mediatest::fixtures().folder / "generator-cut-off.mp4";
    // Three tenths of the bytes hold very roughly the first 3 of 10 seconds: 0.5 s is there, 5 s
    // and 9 s are not. The temporary stream closes at the end of the statement, so the data is on
    // file before a generator opens it.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() * 3 / 10));
    for (const FrameGeneratorSettings& settings :
         {FrameGeneratorSettings::fileMoments(), FrameGeneratorSettings::clipSampler(256),
          FrameGeneratorSettings::middleFrames(), FrameGeneratorSettings::textScan()}) {
        FrameGenerator generator(cut, settings);
        EXPECT_TRUE(generator.image(0.5)) << settings.tolerance;
        EXPECT_FALSE(generator.image(5)) << settings.tolerance;
        EXPECT_FALSE(generator.image(9)) << settings.tolerance;
    }
}

// Each picture matches the frame ffmpeg extracts at the same time, scaled the same way.
TEST(FrameGeneratorJudged, PicturesMatchFFmpegsFramesAtTheirTimes) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    // Key frames may be up to 50 frames, or 2 s, apart, so a time such as 1.5 s has to be decoded
    // forward from an earlier one.
    const auto movie = mediatest::cachedMedia("generator-moments.mp4",
                                              {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=4",
                                               "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "50"});
    FrameGenerator generator(movie, FrameGeneratorSettings::middleFrames());
    // ffmpeg's frame on screen at a time (by its number at 25 fps), scaled to the same size.
    auto reference = [&](double t) {
        // The small addition keeps a time on a frame boundary from falling to the frame before
        // through binary rounding. For example, 1.5 s gives 37.5 and so frame 37.
        const int number = int(std::floor(t * 25 + 1e-6));
        const auto run = mediatest::runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", movie.string(), "-vf",
                                             "select=eq(n\\," + std::to_string(number) +
                                                 "),scale=768:432:flags=bicubic,format=rgb24",
                                             "-frames:v", "1", "-f", "rawvideo", "-"});
        EXPECT_EQ(run.exitCode, 0);
        // A short output means ffmpeg produced no full picture; wrapping it would read beyond the
        // buffer.
        if (run.out.size() != std::size_t(768) * 432 * 3) return QImage();
        // This QImage constructor only borrows the bytes, which die with run, so copy() makes a
        // picture that owns its pixels.
        return QImage(reinterpret_cast<const uchar*>(run.out.data()), 768, 432, 768 * 3, QImage::Format_RGB888).copy();
    };
    // Going back to 0.7 after 3.1 also covers a request earlier than the last one.
    for (double t : {0.2, 1.5, 3.1, 0.7}) {
        auto ours = generator.image(t);
        ASSERT_TRUE(ours) << t;
        // One frame lasts 0.04 s at 25 fps, so for 1.5 s these are frames 37, 36 and 38.
        const QImage same = reference(t), before = reference(t - 0.04), after = reference(t + 0.04);
        ASSERT_FALSE(same.isNull() || before.isNull() || after.isNull()) << t;
        // Close to ffmpeg's frame (the scalers differ a little), and closer than to the frames
        // either side of it, so it is that frame.
        const double difference = meanDifference(*ours, same);
        EXPECT_LT(difference, 10.0) << t;
        EXPECT_LT(difference, meanDifference(*ours, before)) << t;
        EXPECT_LT(difference, meanDifference(*ours, after)) << t;
    }
}

}  // namespace
}  // namespace tavlen
