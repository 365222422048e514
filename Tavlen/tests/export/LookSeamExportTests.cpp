// Two looks that meet: the exported frame at the seam is graded by the second look alone, the
// frame before it by the first alone. ffmpeg's own lut3d of each look's table on the same
// source frame is the judge.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/media/looks/FilterLUT.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "core/media/FileURL.h"
#include "model/timeline/TimelineState.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

// Frame rate of the source, and the factor that turns the seam's time into a frame number: 3 s is
// frame 72.
constexpr int kFps = 24;

// A look at full strength for 3 s, so two of them starting at 0 and 3 cover the 6 s movie with no
// gap and no overlap.
FilterClip look(FilterPreset preset, double start) {
    FilterClip f;
    f.preset = preset;
    f.strength = 1;
    f.timelineStart = start;
    f.duration = 3;
    return f;
}

// Frame `n` of `file` through `graph` (applied to the decoded frame, then to 4:2:0 as the
// export stores it), as RGB bytes.
std::string frameOf(const fs::path& file, int n, const std::string& graph) {
    // The backslash keeps the comma inside eq() from ending the filter. An empty graph, used for
    // the exported movie, must leave out its own comma too, or the chain would hold an empty
    // filter.
    const std::string vf = "select=eq(n\\," + std::to_string(n) + ")," + graph + (graph.empty() ? "" : ",") +
                           "format=yuv420p";
    const auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-i", "file:" + file.string(), "-vf", vf, "-frames:v",
                                       "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(r.exitCode, 0);
    return r.out;
}

// Mean distance per colour byte, from 0 to 255. Missing or unequal pictures count as 255, the
// farthest possible, so a frame that could not be read never passes as close. The bytes go through
// unsigned char because a plain char may be signed, which would turn 200 into -56.
double meanDifference(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]));
    return sum / static_cast<double>(a.size());
}

}  // namespace

TEST(LookSeamExport, TheFrameWhereTwoLooksMeetIsGradedOnceByTheSecond) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    mediatest::app();
    const tavlen::testing::TempFolder scratch;
    const fs::path& folder = scratch.path();
    const fs::path source = folder / "source.mp4";
    // With -qp 0 x264 encodes without loss, so the source adds no coding error of its own.
    mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=24:d=6", "-c:v",
                        "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", source.string()});
    ASSERT_TRUE(fs::exists(source));

    // One clip from the start of the timeline at the source's own rate, so frame n of the export
    // shows frame n of the source and the two can be compared by number.
    TimelineState s;
    s.frameRate = ProjectFrameRate::fps24;
    EditClip c;
    c.sourceURL = FileURL::fromPath(source);
    c.sourceDuration = 6;
    MediaInfo info;
    info.duration = 6;
    info.displaySize = {320, 240};
    info.frameRate = kFps;
    c.info = info;
    s.mainClips = std::vector<EditClip>{c};
    // Two looks whose tables, run one after the other, land far from either alone.
    const FilterClip first = look(FilterPreset::flatGrey, 0), second = look(FilterPreset::mistBlue, 3);
    s.filters = {first, second};

    VideoEditExporter::Request request;
    request.state = std::make_shared<const TimelineState>(s);
    request.encode.preset = "veryfast";
    request.output = folder / "seam.mp4";
    request.workRoot = folder / "work";
    fs::create_directories(request.workRoot);
    VideoEditExporter exporter(QString::fromStdString((folder / "settings.ini").string()));
    FFmpegRuntime runtime;
    runtime.url = mediatest::ffmpegPath();
    exporter.start({1, "Seam"}, runtime, request);
    QElapsedTimer clock;
    // The export runs on while events are turned. After four minutes the loop gives up, and the
    // check below fails instead of the test hanging.
    clock.start();
    while (exporter.isExporting() && clock.elapsed() < 240000) tavlen::testing::turnEvents(50);
    ASSERT_FALSE(exporter.isExporting());
    ASSERT_FALSE(exporter.errorMessage()) << exporter.errorMessage().value_or("");
    ASSERT_TRUE(fs::exists(request.output));

    auto table = [&](const FilterClip& f, const std::string& name) {
        const fs::path file = folder / name;
        // The stream is a temporary, closed at the end of this statement, so the whole table is on
        // disk before ffmpeg opens it.
        std::ofstream(file) << FilterLUT::cubeFileText(f.preset, f.strength);
        return "lut3d=file=" + file.string() + ":interp=trilinear";
    };
    const std::string lutFirst = table(first, "first.cube"), lutSecond = table(second, "second.cube");
    struct Case {
        const char* what;
        int frame;
        std::string alone;  // the one look that grades this frame
        std::string both;   // the fault: both looks, one after the other
    };
    // Frame 71 starts at 71/24 = 2.958 s, still inside the first look; frame 72 starts at exactly
    // 3 s, where the first ends and the second begins. The lut3d steps run on planar RGB, hence
    // gbrp in front.
    const Case cases[] = {
        {"the last frame of the first look", 3 * kFps - 1, "format=gbrp," + lutFirst,
         "format=gbrp," + lutFirst + "," + lutSecond},
        {"the seam", 3 * kFps, "format=gbrp," + lutSecond, "format=gbrp," + lutFirst + "," + lutSecond},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string exported = frameOf(request.output, k.frame, "");
        ASSERT_EQ(exported.size(), 320u * 240u * 3u);
        const double alone = meanDifference(exported, frameOf(source, k.frame, k.alone));
        const double both = meanDifference(exported, frameOf(source, k.frame, k.both));
        // The export is encoded with loss, so even the right look leaves a small distance.
        EXPECT_LT(alone, 3) << "both looks: " << both;
        // Proves that the measure can tell the two cases apart: with 1.5 for the one look, both
        // looks together must stand more than 11.5 away.
        EXPECT_GT(both, alone + 10);
    }
}
