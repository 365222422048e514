#include "platform/media/VideoFrameReader.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

using namespace platform::media;
using mediatest::fixtures;
using mediatest::runTool;

namespace {

// Every frame of a file as ffmpeg decodes, turns and scales it, with the time ffprobe gives it.
struct JudgedFrames {
    int width = 0, height = 0;
    std::vector<double> times;
    std::vector<QImage> frames;

    // The frame on screen at `t`: the last one whose time is <= t.
    int indexAt(double t) const {
        int found = -1;
        for (std::size_t i = 0; i < times.size(); ++i)
            if (times[i] <= t + 1e-9) found = static_cast<int>(i);
        return found < 0 ? 0 : found;
    }
};

JudgedFrames judgeOnce(const std::filesystem::path& file, int width, int height, const std::string& flags) {
    JudgedFrames j;
    j.width = width;
    j.height = height;
    auto probe = runTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=start_time:frame=best_effort_timestamp_time", "-of", "csv=p=0", "file:" + file.string()});
    std::istringstream lines(probe.out);
    std::vector<double> values;
    for (std::string line; std::getline(lines, line);) {
        double v = 0;
        if (!line.empty() && std::from_chars(line.data(), line.data() + line.size(), v).ec == std::errc()) values.push_back(v);
    }
    // The stream's start time comes last.
    if (values.empty()) return j;
    double start = values.back();
    values.pop_back();
    for (double v : values) j.times.push_back(v - start);
    auto raw = runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file.string(), "-map", "0:v:0", "-vf",
                        "scale=" + std::to_string(width) + ":" + std::to_string(height) + flags, "-fps_mode", "passthrough",
                        "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
    for (std::size_t at = 0; at + frameBytes <= raw.out.size(); at += frameBytes) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), raw.out.data() + at + static_cast<std::size_t>(y) * width * 4,
                        static_cast<std::size_t>(width) * 4);
        j.frames.push_back(image);
    }
    return j;
}

// `flags` is appended to the scale filter's size (":flags=neighbor").
const JudgedFrames& judge(const std::filesystem::path& file, int width, int height, const std::string& flags = {}) {
    static std::map<std::string, JudgedFrames> made;
    std::string key = file.string() + "@" + std::to_string(width) + "x" + std::to_string(height) + flags;
    auto it = made.find(key);
    if (it == made.end()) it = made.emplace(key, judgeOnce(file, width, height, flags)).first;
    return it->second;
}

// Mean absolute difference per colour channel, 0..255.
double difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x])) +
                   std::abs(qBlue(pa[x]) - qBlue(pb[x]));
    }
    return sum / (3.0 * a.width() * a.height());
}

struct FrameCase {
    const char* name;
    std::filesystem::path mediatest::Fixtures::*file;
    VideoFrameReader::Options options;
    QSize expectedSize;
    std::vector<double> times;  // asked in this order: forward, back, far ahead, repeated
    // Mean difference per channel allowed against ffmpeg's picture.
    double tolerance = 3.0;
};

}  // namespace

TEST(VideoFrameReaderTest, FramesMatchWhatFfmpegDecodesAtThoseTimes) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("ffprobe");
    const std::vector<FrameCase> cases = {
        {"scaled", &mediatest::Fixtures::h264Audio, {160, 0, true, 0}, {160, 120}, {0.0, 0.3, 0.31, 0.9, 0.1, 0.5}},
        // An odd width and height: the converter works on even sizes and the picture leaves the
        // padding out. ffmpeg interpolates the colour of every pixel at an odd width, the reader's
        // colour keeps the half resolution of its even sizes: a shifted or garbled column or row
        // would differ many times more.
        {"scaled to an odd size", &mediatest::Fixtures::h264Audio, {161, 0, true, 0}, {161, 121}, {0.0, 0.5, 0.1}, 6.0},
        {"native 4:4:4", &mediatest::Fixtures::h264Odd, {}, {160, 90}, {0.45, 0.02, 0.97}},
        {"rotated upright", &mediatest::Fixtures::rotated, {0, 80, true, 0}, {45, 80}, {0.2, 0.7, 0.05}},
        {"variable frame rate", &mediatest::Fixtures::vfr, {}, {160, 90}, {0.05, 0.7, 0.71, 0.75, 1.3, 1.9, 0.4}},
        // Keyframes at 0, 2 and 10 s: far jumps seek, near ones decode forward.
        {"seeking", &mediatest::Fixtures::gop, {}, {64, 48}, {11.05, 1.0, 5.55, 5.95, 9.99, 10.0, 0.0, 3.3}},
        {"one thread", &mediatest::Fixtures::gop, {0, 0, true, 1}, {64, 48}, {7.7, 2.0, 1.95}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& file = fixtures().*(c.file);
        VideoFrameReader reader(file, c.options);
        EXPECT_EQ(reader.displaySize(), c.expectedSize);
        const JudgedFrames& judged = judge(file, c.expectedSize.width(), c.expectedSize.height());
        ASSERT_FALSE(judged.frames.empty());
        ASSERT_EQ(judged.frames.size(), judged.times.size());
        for (double t : c.times) {
            SCOPED_TRACE(t);
            double frameTime = -1;
            QImage image = reader.frameAt(t, &frameTime);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
            int expected = judged.indexAt(t);
            EXPECT_NEAR(frameTime, judged.times[expected], 1e-3);
            EXPECT_LT(difference(image, judged.frames[expected]), c.tolerance);
        }
    }
}

TEST(VideoFrameReaderTest, SampledSizesComeAsFFmpegScalesThemAndTheFullSizeComesBack) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("ffprobe");
    struct SampledCase {
        const char* name;
        std::filesystem::path mediatest::Fixtures::*file;
        QSize asked, expected;
        std::string judgeFlags;  // how ffmpeg scales the frames judged against
        double mostDifference;
    };
    const std::vector<SampledCase> cases = {
        // 8-bit 4:2:0 at even sides: the nearest source pixel.
        {"sampled", &mediatest::Fixtures::h264Audio, {184, 138}, {184, 138}, ":flags=neighbor", 6.0},
        // Odd sides and other pixel formats are scaled filtered; at odd sides the colour stays at
        // half width, where ffmpeg works it out for every pixel.
        {"odd sides", &mediatest::Fixtures::h264Audio, {185, 139}, {185, 139}, "", 6.0},
        {"4:4:4", &mediatest::Fixtures::h264Odd, {100, 56}, {100, 56}, "", 3.0},
        // Not smaller in both directions: the file's own size.
        {"not smaller", &mediatest::Fixtures::h264Audio, {320, 100}, {320, 240}, "", 3.0},
    };
    for (const SampledCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& file = fixtures().*(c.file);
        VideoFrameReader reader(file);
        const QSize own = reader.displaySize();
        const JudgedFrames& full = judge(file, own.width(), own.height());
        const JudgedFrames& small = judge(file, c.expected.width(), c.expected.height(), c.judgeFlags);
        ASSERT_FALSE(full.frames.empty());
        ASSERT_EQ(small.frames.size(), full.frames.size());
        // The frame on screen is made again at the new size, then later frames come at it too.
        ASSERT_FALSE(reader.frameAt(0.3).isNull());
        reader.setSampledSize(c.asked);
        EXPECT_EQ(reader.displaySize(), own) << "the file's size as the options give it";
        for (double t : {0.3, 0.6}) {
            SCOPED_TRACE(t);
            const QImage image = reader.frameAt(t);
            ASSERT_EQ(image.size(), c.expected);
            EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
            EXPECT_LT(difference(image, small.frames[std::size_t(small.indexAt(t))]), c.mostDifference);
        }
        // Back at the file's own size, with the frame on screen made again.
        reader.setSampledSize({});
        const QImage again = reader.frameAt(0.6);
        ASSERT_EQ(again.size(), own);
        EXPECT_LT(difference(again, full.frames[std::size_t(full.indexAt(0.6))]), 3.0);
    }
}

TEST(VideoFrameReaderTest, FactsAndTheEnd) {
    VideoFrameReader reader(fixtures().h264Audio);
    EXPECT_NEAR(reader.duration(), 1.0, 0.05);
    EXPECT_DOUBLE_EQ(reader.frameRate(), 24.0);
    EXPECT_EQ(reader.displaySize(), QSize(320, 240));

    // The same frame again is the same picture, not a second decode.
    QImage a = reader.frameAt(0.5);
    QImage b = reader.frameAt(0.51);
    EXPECT_EQ(a.cacheKey(), b.cacheKey());

    EXPECT_TRUE(reader.frameAt(reader.duration() + 0.01).isNull());
    EXPECT_TRUE(reader.frameAt(-1).isNull());
    EXPECT_TRUE(reader.frameAt(std::nan("")).isNull());
    // The last frame stays on screen until the end.
    EXPECT_FALSE(reader.frameAt(reader.duration() - 0.01).isNull());
    EXPECT_FALSE(reader.frameAt(0.2).isNull());  // and a seek back still works after the end

    VideoFrameReader sideways(fixtures().rotated, {0, 0, false, 0});
    EXPECT_EQ(sideways.displaySize(), QSize(160, 90));
    EXPECT_EQ(sideways.frameAt(0.1).size(), QSize(160, 90));
}

TEST(VideoFrameReaderTest, UnreadableFilesThrow) {
    const std::vector<std::filesystem::path> files = {fixtures().truncated, fixtures().still, fixtures().audioOnly,
                                                      fixtures().folder / "missing.mp4"};
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        EXPECT_THROW(VideoFrameReader{file}, MediaReadError);
    }
}

TEST(VideoFrameReaderTest, PicturesStillHeldAreNeverReusedForLaterFrames) {
    VideoFrameReader reader(fixtures().h264Audio, {160, 0, true, 0});
    EXPECT_FALSE(reader.hasAlpha());
    // Every frame of the first half second held, with a copy taken as it arrived.
    std::vector<QImage> held, copies;
    for (int k = 0; k < 12; ++k) {
        QImage frame = reader.frameAt(k / 24.0 + 0.001);
        ASSERT_FALSE(frame.isNull());
        held.push_back(frame);
        copies.push_back(frame.copy());
    }
    for (int k = 0; k < 12; ++k) EXPECT_EQ(held[std::size_t(k)], copies[std::size_t(k)]) << k;
    // Frames nobody holds any more give their memory to the next ones; they still come right.
    held.clear();
    const JudgedFrames& judged = judge(fixtures().h264Audio, 160, 120);
    for (int k = 12; k < 24; ++k) {
        double time = -1;
        const QImage frame = reader.frameAt(k / 24.0 + 0.001, &time);
        // ffprobe's times are rounded to the microsecond.
        EXPECT_LT(difference(frame, judged.frames[std::size_t(judged.indexAt(time + 1e-5))]), 3.0) << k;
    }
}

TEST(VideoFrameReaderTest, HighDynamicRangeComesInStandardRangeAsFFmpegsToneMapGivesIt) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    // testsrc2 with its white at 1000 cd/m² in PQ and BT.2020, 10 bits (4:4:4, so that the
    // two chroma upsamplers play no part).
    const std::filesystem::path movie = fixtures().folder / "pq.mkv";
    ASSERT_EQ(runTool({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1",
                       "-vf", "zscale=tin=bt709:min=bt709:pin=bt709:t=smpte2084:p=bt2020:m=bt2020nc:npl=1000,format=yuv444p10le",
                       "-c:v", "ffv1", "-color_trc", "smpte2084", "-color_primaries", "bt2020", "-colorspace", "bt2020nc",
                       movie.string()})
                  .exitCode,
              0);
    // The usual tone map: to linear light, BT.709 primaries, Hable, BT.709 transfer.
    const auto raw = runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", movie.string(), "-vf",
                              "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
                              "zscale=t=bt709,format=bgra",
                              "-frames:v", "1", "-f", "rawvideo", "-"});
    ASSERT_EQ(raw.out.size(), std::size_t(64 * 48 * 4));
    QImage judged(64, 48, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 48; ++y) std::memcpy(judged.scanLine(y), raw.out.data() + std::size_t(y) * 64 * 4, 64 * 4);

    VideoFrameReader reader(movie);
    const QImage frame = reader.frameAt(0);
    ASSERT_FALSE(frame.isNull());
    EXPECT_LT(difference(frame, judged), 1.5);
    // Not the washed-out picture of PQ codes read as standard range: white stays near white.
    int brightest = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) brightest = std::max(brightest, qGreen(frame.pixel(x, y)));
    EXPECT_GT(brightest, 200);
}

// swscale stores whole blocks of pixels past the end of rows of some widths (1096 among them):
// the frames must still come out right, and (under the sanitizer build) nothing is written past
// the picture.
TEST(VideoFrameReaderTest, WidthsThatTheScalerOverrunsStillComeRight) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("ffprobe");
    for (const int width : {1096, 1090, 18}) {
        SCOPED_TRACE(width);
        const auto file = fixtures().folder / ("wide-" + std::to_string(width) + ".mp4");
        ASSERT_EQ(runTool({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                           "testsrc2=size=" + std::to_string(width) + "x36:rate=10:duration=0.5", "-pix_fmt", "yuv420p",
                           "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", file.string()})
                      .exitCode,
                  0);
        VideoFrameReader reader(file);
        const JudgedFrames& judged = judge(file, width, 36);
        ASSERT_FALSE(judged.frames.empty());
        for (const double t : {0.0, 0.25, 0.45}) {
            const QImage image = reader.frameAt(t);
            ASSERT_EQ(image.size(), QSize(width, 36));
            EXPECT_LT(difference(image, judged.frames[std::size_t(judged.indexAt(t))]), 3.0) << t;
        }
    }
}

// A picture that stands for a stretch of time takes a key frame in reach without decoding up to
// the time, and a time ahead past the next key frame's reach is decoded on instead of sought.
TEST(VideoFrameReaderTest, NearFramesTakeAKeyFrameInReachAndLaterTimesDecodeOn) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("ffprobe");
    const auto& file = fixtures().gop;  // key frames at 0, 2 and 10 s, 10 fps
    const JudgedFrames& judged = judge(file, 64, 48);
    ASSERT_FALSE(judged.frames.empty());
    struct Case {
        double asked, tolerance, shownTime;
    };
    for (const Case& c : {Case{9.8, 0.3, 10.0}, Case{2.2, 0.25, 2.0}, Case{5.0, 0.5, 4.6}, Case{7.0, 0.0, 7.0}}) {
        SCOPED_TRACE(c.asked);
        VideoFrameReader reader(file);
        double shown = -1;
        const QImage image = reader.frameNear(c.asked, c.tolerance, &shown);
        EXPECT_NEAR(shown, c.shownTime, 1e-6);
        EXPECT_LT(difference(image, judged.frames[std::size_t(judged.indexAt(c.shownTime))]), 3.0);
    }
    // Asked in order and backwards, every time gives the frame on screen then.
    const std::vector<double> times = {0.5, 2.5, 7.0, 9.9, 10.5, 4.0, 1.0};
    VideoFrameReader reader(file);
    for (const double t : times) {
        double shown = -1;
        const QImage image = reader.frameAt(t, &shown);
        EXPECT_NEAR(shown, judged.times[std::size_t(judged.indexAt(t))], 1e-6) << t;
        EXPECT_LT(difference(image, judged.frames[std::size_t(judged.indexAt(t))]), 3.0) << t;
    }
}
