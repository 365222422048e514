#include "Tavlen/media/read/BackgroundReadHold.h"
#include "Tavlen/media/thumbnails/ThumbnailTileCache.h"
#include "Tavlen/media/waveform/WaveformStore.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <limits>
#include <vector>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

// ffmpeg's pictures of `file` from `from` for `seconds`, scaled to the tile's box.
std::vector<QImage> ffmpegFrames(const fs::path& file, double from, double seconds) {
    char at[32], length[32];
    std::snprintf(at, sizeof at, "%.3f", from);
    std::snprintf(length, sizeof length, "%.3f", seconds);
    const auto r = mediatest::runTool({"ffmpeg", "-nostdin", "-v", "error", "-ss", at, "-t", length, "-i",
                                       "file:" + file.string(), "-vf", "scale=320:180:flags=bilinear", "-f", "rawvideo",
                                       "-pix_fmt", "bgra", "-"});
    std::vector<QImage> frames;
    const std::size_t size = 320u * 180u * 4u;
    for (std::size_t at = 0; r.exitCode == 0 && at + size <= r.out.size(); at += size) {
        QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 180; ++y) std::memcpy(image.scanLine(y), r.out.data() + at + y * 320 * 4, 320 * 4);
        frames.push_back(std::move(image));
    }
    return frames;
}

double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return std::numeric_limits<double>::infinity();
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int x = 0; x < a.width() * 4; ++x) sum += std::abs(int(p[x]) - int(q[x]));
    }
    return sum / (a.width() * a.height() * 4.0);
}

}  // namespace

// An imported movie with key frames far apart and sound: while an export holds the background
// reads that only speed up later work, its strip's thumbnails are drawn (each the picture of a
// moment within its step of the strip) and its waveform's peaks are those of its tone.
TEST(BackgroundReadHoldTest, AnImportedMovieGetsItsThumbnailsAndWaveformWhileAnExportRuns) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    mediatest::app();
    const fs::path movie = mediatest::cachedMedia(
        "tiles-long-gop.mp4", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=12", "-f", "lavfi", "-i",
                               "sine=frequency=440:duration=12", "-c:v", "libx264", "-preset", "ultrafast", "-g", "300",
                               "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    const BackgroundReadHold::Scope exporting;

    // A strip of 2 s steps: each tile may show any frame within a second of its centre.
    ThumbnailTileCache tiles;
    const std::vector<double> centres = {1, 3, 5, 7, 9, 11};
    tiles.request(movie, centres, 1.0);
    tiles.waitUntilIdle();
    for (const double t : centres) {
        SCOPED_TRACE(t);
        const QImage tile = tiles.image(movie, t);
        ASSERT_FALSE(tile.isNull()) << "the thumbnail was drawn";
        EXPECT_EQ(tile.size(), QSize(320, 180));
        double best = std::numeric_limits<double>::infinity();
        for (const QImage& near : ffmpegFrames(movie, std::max(t - 1, 0.0), 2.0))
            best = std::min(best, meanDifference(tile, near));
        EXPECT_LT(best, 8.0) << "the tile is ffmpeg's picture of a moment within its step";
    }

    WaveformStore store;
    auto stream = store.peaks(movie);
    std::optional<WaveformPeaks> last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stream->isFinished() && std::chrono::steady_clock::now() < deadline)
        if (auto v = stream->waitNext(deadline)) last = std::move(*v);
    ASSERT_TRUE(last && last->isComplete) << "the waveform was read";
    EXPECT_NEAR(last->duration(), 12.0, 0.05);
    const auto peak = last->peak(std::nullopt, 0, last->endFrame(), 7);
    ASSERT_TRUE(peak);
    // ffmpeg's own reading of the sound's loudest sample (to a tenth of a decibel).
    const auto r = mediatest::runTool({"ffmpeg", "-nostdin", "-i", "file:" + movie.string(), "-vn", "-af", "volumedetect",
                                       "-f", "null", "-"},
                                      true);
    const auto at = r.out.find("max_volume:");
    ASSERT_NE(at, std::string::npos) << r.out;
    const double loudest = std::pow(10.0, std::strtod(r.out.c_str() + at + 11, nullptr) / 20.0);
    EXPECT_NEAR(std::max(peak->second, -peak->first), loudest, loudest * 0.02);
    EXPECT_GT(std::min(peak->second, -peak->first), loudest * 0.9) << "a sine swings both ways";
}
