// The preview built from optimized chunks: a wholly covered clip reads its chunk files, a
// chunk that no longer opens sends the clip back to its source file, and scrubbing through
// the chunks shows the same frames ffmpeg decodes from the original at those times.
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"

#include "model/rules/OptimizedMediaCoverage.h"
#include "Tavlen/media/composition/PreviewComposition.h"
#include "Tavlen/media/composition/VideoEditCompositionBuilder.h"
#include "Tavlen/media/optimized/OptimizedMediaStore.h"
#include "Tavlen/media/optimized/OptimizedMediaTranscoder.h"
#include "core/media/FileURL.h"
#include "platform/media/FrameRenderer.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "Tavlen/tests/media/PrivateMediaCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <set>

using namespace tavlen;
namespace fs = std::filesystem;
using mediatest::runTool;

namespace {

constexpr int W = 320, H = 180;
constexpr double kLength = 25;

class ChunkComposition : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        mediatest::app();
        // Keyframes 300 frames (10 s) apart: the kind of source the cache exists for.
        source_ = mediatest::cachedMedia(
            "chunk-scrub-source.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=25", "-c:v",
                                       "libx264", "-preset", "ultrafast", "-g", "300", "-pix_fmt", "yuv420p"});
        std::random_device rd;
        root_ = fs::temp_directory_path() / ("orvik-chunk-composition-" + std::to_string(rd()));
        OptimizedMediaStore::setRootOverride(root_);
        auto loaded = OptimizedMediaTranscoder::loadSource(source_);
        ASSERT_TRUE(std::holds_alternative<OptimizedMediaTranscoder::Source>(loaded));
        const auto& src = std::get<OptimizedMediaTranscoder::Source>(loaded);
        for (std::int64_t n = 0; n < 3; ++n) {
            OptimizedMediaTranscoder::CancelFlag flag;
            auto made = OptimizedMediaTranscoder::transcode(src, n, flag, {});
            ASSERT_TRUE(std::holds_alternative<fs::path>(made)) << "chunk " << n;
            chunks_[n] = std::get<fs::path>(made);
        }
    }
    static void TearDownTestSuite() {
        OptimizedMediaStore::setRootOverride(mediatest::privateOptimizedMediaRoot());
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    static EditClip wholeSource() {
        EditClip c;
        c.sourceURL = FileURL::fromPath(source_);
        c.sourceDuration = kLength;
        MediaInfo info;
        info.duration = kLength;
        info.frameRate = 30;
        info.videoCodec = "h264";
        info.displaySize = {W, H};
        c.info = info;
        return c;
    }
    static TimelineState timeline(const EditClip& c) {
        TimelineState s;
        s.frameRate = ProjectFrameRate::fps30;
        s.mainClips = SharedList<EditClip>(std::vector<EditClip>{c});
        return s;
    }
    // The ready map naming the given chunk files (copied, so that a test may remove its own).
    static OptimizedMediaCoverage::ReadyMap ready(const fs::path& folder) {
        OptimizedMediaCoverage::ReadyMap map;
        fs::create_directories(folder);
        for (const auto& [n, file] : chunks_) {
            const fs::path copy = folder / file.filename();
            fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
            map[FileURL::fromPath(source_)][n] = FileURL::fromPath(copy);
        }
        return map;
    }
    // The files the video tracks of a build read.
    static std::set<fs::path> filesRead(const CompositionBuild& build) {
        std::set<fs::path> files;
        for (const auto* track : build.composition->tracks())
            for (const auto& segment : track->segments())
                if (segment.source) files.insert(segment.source->path);
        return files;
    }

    static inline fs::path source_, root_;
    static inline std::map<std::int64_t, fs::path> chunks_;
};

// The picture ffmpeg decodes from the original as frame `k` (counted from 0), as RGB.
QImage ffmpegFrame(const fs::path& file, int k) {
    const auto run = runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", "file:" + file.string(), "-vf",
                              "select=eq(n\\," + std::to_string(k) + "),format=rgb24", "-frames:v", "1", "-f",
                              "rawvideo", "-"});
    if (run.exitCode != 0 || run.out.size() < static_cast<std::size_t>(W * H * 3)) return {};
    return QImage(reinterpret_cast<const uchar*>(run.out.data()), W, H, W * 3, QImage::Format_RGB888).copy();
}

// The share of pixels whose colour differs by more than 40 in some channel.
double differingShare(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    int differing = 0;
    for (int row = 0; row < H; ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int col = 0; col < W; ++col) {
            bool off = false;
            for (int c = 0; c < 3; ++c) off = off || std::abs(int(p[col * 3 + c]) - int(q[col * 3 + c])) > 40;
            differing += off ? 1 : 0;
        }
    }
    return static_cast<double>(differing) / (W * H);
}

}  // namespace

TEST_F(ChunkComposition, AWhollyCoveredClipReadsItsChunks) {
    const fs::path folder = root_ / "covered";
    const auto map = ready(folder);
    auto built = VideoEditCompositionBuilder::build(timeline(wholeSource()), RenderSize{W, H}, map);
    ASSERT_TRUE(built);
    const auto files = filesRead(*built);
    EXPECT_FALSE(files.contains(source_));
    for (std::int64_t n = 0; n < 3; ++n) EXPECT_TRUE(files.contains(folder / chunks_.at(n).filename())) << n;

    // A clip that needs a chunk the map lacks plays wholly from its source.
    auto partial = map;
    partial.begin()->second.erase(2);
    built = VideoEditCompositionBuilder::build(timeline(wholeSource()), RenderSize{W, H}, partial);
    ASSERT_TRUE(built);
    EXPECT_EQ(filesRead(*built), (std::set<fs::path>{source_}));
}

TEST_F(ChunkComposition, AChunkThatNoLongerOpensFallsBackToTheSource) {
    // The cache evicted chunk 1 after the coordinator had listed it; a damaged file does the same.
    const fs::path folder = root_ / "evicted";
    const auto map = ready(folder);
    fs::remove(folder / chunks_.at(1).filename());
    auto built = VideoEditCompositionBuilder::build(timeline(wholeSource()), RenderSize{W, H}, map);
    ASSERT_TRUE(built && built->videoComposition);
    EXPECT_EQ(filesRead(*built), (std::set<fs::path>{source_}));
    std::ofstream(folder / chunks_.at(1).filename()) << "not a movie";
    built = VideoEditCompositionBuilder::build(timeline(wholeSource()), RenderSize{W, H}, map);
    ASSERT_TRUE(built && built->videoComposition);
    EXPECT_EQ(filesRead(*built), (std::set<fs::path>{source_}));
    // And the picture is there, not a black hole where the chunk was.
    platform::media::FrameRenderer renderer(built->composition, built->videoComposition);
    const QImage frame = renderer.render(14.5);
    EXPECT_LT(differingShare(frame, ffmpegFrame(source_, 435)), 0.02);
}

TEST_F(ChunkComposition, ScrubbingShowsTheFramesOfTheRightTime) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const auto map = ready(root_ / "scrub");
    auto preview = PreviewComposition::build(timeline(wholeSource()), map);
    ASSERT_TRUE(preview);
    ASSERT_FALSE(filesRead(preview->composition()).contains(source_));
    auto renderer = preview->makeRenderer(QSize(W, H));
    // Out of order, across chunk boundaries, as a scrubbing pointer goes; each time in the
    // middle of its frame.
    for (int k : {400, 12, 299, 300, 301, 640, 150, 749, 599, 0}) {
        const QImage expected = ffmpegFrame(source_, k);
        ASSERT_FALSE(expected.isNull()) << k;
        const QImage shown = renderer->render((k + 0.5) / 30.0);
        const double right = differingShare(shown, expected);
        const double neighbour = differingShare(shown, ffmpegFrame(source_, k == 749 ? k - 1 : k + 1));
        EXPECT_LT(right, 0.01) << "frame " << k;
        // The comparison tells frames apart: the next frame differs visibly.
        EXPECT_GT(neighbour, right + 0.002) << "frame " << k;
    }
}
