// A look as the live preview shows it and as the export's own look steps make it, on the same
// frame of a movie: ffmpeg runs the export's conversion and lut3d steps on the decoded frame,
// and the preview's worker grades the frame its reader made. The two turn the movie's
// subsampled colour into RGB in their own ways (the export interpolates, the preview's reader
// repeats), which moves single pixels at sharp colour edges; over small blocks of the picture
// the two agree within a fraction of one 8-bit step.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/preview/CompositionPreviewEngine.h"
#include "Tavlen/editor/preview/LivePreview.h"
#include "Tavlen/export/graph/ExportGraphChains.h"
#include "Tavlen/media/composition/BlackBaseVideoFactory.h"
#include "Tavlen/media/playback/PreviewFrameQueue.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "core/media/FileURL.h"
#include "platform/audio/AudioOutput.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 360;

fs::path movie() {
    return mediatest::cachedMedia("look-agreement-testsrc2.mp4",
                                  {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=1", "-c:v", "libx264",
                                   "-g", "1", "-pix_fmt", "yuv420p"});
}

TimelineState timelineWithLook(const fs::path& file, double strength) {
    TimelineState s;
    s.frameRate = ProjectFrameRate::fps30;
    EditClip c;
    c.sourceURL = FileURL::fromPath(file);
    c.sourceDuration = 1;
    MediaInfo info;
    info.duration = 1;
    info.displaySize = {kWidth, kHeight};
    info.frameRate = 30;
    info.videoCodec = "h264";
    info.keyframeInterval = 1.0 / 30;  // every frame a keyframe: nothing for the optimizer to do
    c.info = info;
    s.mainClips = SharedList<EditClip>(std::vector<EditClip>{c});
    FilterClip look;
    look.preset = FilterPreset::neon;
    look.strength = strength;
    look.timelineStart = 0;
    look.duration = 1;
    s.filters = {look};
    return s;
}

// ffmpeg's first frame of `file` through `graph` (the label "in" is the decoded video, "out"
// the result), as 8-bit RGB bytes.
std::vector<unsigned char> ffmpegFrame(const fs::path& file, const std::string& graph, const fs::path& folder,
                                       const std::string& name) {
    const fs::path out = folder / (name + ".rgb");
    const auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-i", "file:" + file.string(), "-filter_complex",
                                       graph, "-map", "[out]", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                       out.string()},
                                      true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> rgbOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(rgb.width()) * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        bytes.insert(bytes.end(), row, row + rgb.width() * 3);
    }
    return bytes;
}

struct Apart {
    double mean = 0;
    int most = 0;
};

// The mean of each colour over each kBlock × kBlock block of an RGB picture of the test's size.
constexpr int kBlock = 8;
std::vector<unsigned char> blockMeans(const std::vector<unsigned char>& rgb) {
    if (rgb.size() != static_cast<std::size_t>(kWidth) * kHeight * 3) return {};
    std::vector<unsigned char> out;
    for (int by = 0; by < kHeight / kBlock; ++by)
        for (int bx = 0; bx < kWidth / kBlock; ++bx)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int y = by * kBlock; y < (by + 1) * kBlock; ++y)
                    for (int x = bx * kBlock; x < (bx + 1) * kBlock; ++x)
                        sum += rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c];
                out.push_back(static_cast<unsigned char>((sum + kBlock * kBlock / 2) / (kBlock * kBlock)));
            }
    return out;
}

Apart apart(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    Apart d;
    if (a.size() != b.size() || a.empty()) return {255, 255};
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int step = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
        sum += step;
        d.most = std::max(d.most, step);
    }
    d.mean = sum / static_cast<double>(a.size());
    return d;
}

TEST(LookPreviewAgreement, ThePreviewsLookAgreesWithTheExportsLut3dOnTheSameFrame) {
    tavlen::testing::ensureApplication();
    ORVIK_REQUIRE_TOOL("ffmpeg");
    tavlen::testing::TempFolder folder;
    const fs::path file = movie();
    const TimelineState state = timelineWithLook(file, 1);

    // The export's look steps, on the decoded frame.
    std::string current = "in";
    std::vector<std::string> filters;
    int counter = 0;
    VideoEditExportGraph::lookFilterSteps(state, folder.path(), current, filters, counter, 1, {});
    ASSERT_FALSE(filters.empty());
    std::string graph = "[0:v]null[in]";
    for (std::string step : filters) {
        // The export runs in its workspace; here the table files are named by their full path.
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            const std::string name = "file=" + entry.path().filename().string();
            if (const auto at = step.find(name); at != std::string::npos)
                step.replace(at, name.size(), "file=" + entry.path().string());
        }
        graph += ";" + step;
    }
    graph += ";[" + current + "]null[out]";
    const auto exported = ffmpegFrame(file, graph, folder.path(), "exported");
    // The export's conversion alone, without the look tables.
    const std::string& conversion = filters.front();
    const std::string converted = conversion.substr(conversion.rfind('[') + 1, conversion.size() - conversion.rfind('[') - 2);
    const auto plain = ffmpegFrame(file, "[0:v]null[in];" + conversion + ";[" + converted + "]null[out]", folder.path(),
                                   "plain");
    ASSERT_EQ(exported.size(), static_cast<std::size_t>(kWidth) * kHeight * 3);

    // The live preview's first frame, graded by its worker.
    BlackBaseVideoFactory bases(folder.path() / "bases", mediatest::ffmpegPath());
    LivePreviewOptions options;
    options.audio.makeOutput = [] { return platform::audio::AudioOutput::silent(); };
    options.baseVideos = &bases;
    ProjectServices services;
    services.makePreview = livePreview(options);
    VideoEditProject project(services);
    project.replaceState(state, true, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project.preview().buildsInstalled() >= 1; }));
    auto* engine = dynamic_cast<CompositionPreviewEngine*>(&project.previewEngine());
    ASSERT_NE(engine, nullptr);
    const auto frames = engine->frames();
    ASSERT_NE(frames, nullptr);
    // Frame 0 is the first one made; it is the one shown once it is there with its look.
    QImage shown;
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        shown = frames->frameAt(0);
        return !shown.isNull() && frames->graded() >= 1;
    }));
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        const QImage again = frames->frameAt(0);
        const bool settled = again == shown;
        shown = again;
        return settled;
    }));
    ASSERT_EQ(shown.size(), QSize(kWidth, kHeight));
    const auto previewed = rgbOf(shown);

    const Apart d = apart(blockMeans(previewed), blockMeans(exported)), changed = apart(blockMeans(plain), blockMeans(exported));
    std::printf("preview against export over %d-pixel blocks: mean %.4f, most %d steps of 255; the look moved the "
                "picture %.3f on average\n",
                kBlock, d.mean, d.most, changed.mean);
    EXPECT_LE(d.mean, 0.62);
    // The look really changed the picture, by far more than the two stand apart.
    EXPECT_GT(changed.mean, 0.5);
    EXPECT_LT(d.mean, changed.mean / 4);
}

}  // namespace
