// A transition card dropped on a seam through the timeline's transition drop, then exported:
// the frames at the seam are judged against ffmpeg's own xfade of the same two clips and
// against the plain cut.
#include "../media/MediaFixtures.h"
#include "../media/MediaTestApp.h"
#include "XfadeJudge.h"
#include "Tavlen/editor/timelineview/TransitionDragPayload.h"
#include "Tavlen/editor/timelineview/TransitionDropDelegate.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/media/FFmpegRuntime.h"
#include "Tavlen/tests/editor/blocks/BlockTestHost.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QElapsedTimer>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstdio>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

class TransitionDropExport : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("ffmpeg");
        mediatest::app();
        folder_ = fs::temp_directory_path() / ("transition-drop-" + platform::Uuid::random().toString());
        fs::create_directories(folder_);
        // Two 4 s sources of different pictures; the clips use 3 s of each, so the seam has real
        // media on both sides for the transition.
        make("a.mp4", "testsrc2=s=320x240:r=30:d=4");
        make("b.mp4", "smptehdbars=s=320x240:r=30:d=4");
    }
    void TearDown() override {
        std::error_code ec;
        if (qEnvironmentVariableIsEmpty("TAVLEN_KEEP_TRANSITION_EXPORT")) fs::remove_all(folder_, ec);
    }

    void make(const std::string& name, const std::string& source) {
        mediatest::runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-c:v",
                            "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p",
                            (folder_ / name).string()});
    }

    EditClip clip(const std::string& name, double start, double sourceStart) {
        EditClip c;
        c.sourceURL = FileURL::fromPath(folder_ / name);
        c.timelineStart = start;
        c.sourceStart = sourceStart;
        c.sourceDuration = 3;
        MediaInfo info;
        info.duration = 4;
        info.displaySize = {320, 240};
        info.frameRate = 30;
        c.info = info;
        return c;
    }

    double meanDifference(const fs::path& exported, const std::string& reference, double from, double to) {
        return tavlen::testing::meanLumaDifference(exported, folder_ / "a.mp4", folder_ / "b.mp4", reference, from, to);
    }

    fs::path folder_;
};

}  // namespace

TEST_F(TransitionDropExport, ACrossFadeDroppedOnTheSeamExportsAsFfmpegsXfade) {
    tavlen::testing::BlockTestHost host;
    VideoEditProject& project = host.project();
    project.setPixelsPerSecond(100);
    TimelineState s;
    s.frameRate = ProjectFrameRate::fps30;  // the sources' rate, so frames pair one to one
    s.mainClips = {clip("a.mp4", 0, 0), clip("b.mp4", 3, 1)};
    project.setState(s);

    // The card's drag records its kind; the drop lands on the cut at 3 s (300 points).
    TimelineInteraction interaction;
    TransitionDropDelegate drop(host, interaction);
    std::unique_ptr<QMimeData> data(TransitionDragPayload::mimeData(ClipTransition::crossFade));
    TransitionDragPayload::current = ClipTransition::crossFade;
    drop.entered(*data, QPointF(310, 30));
    ASSERT_TRUE(drop.performDrop(*data, QPointF(310, 30)));
    ASSERT_EQ(project.state().mainClips[0].transitionAfter, ClipTransition::crossFade);
    ASSERT_DOUBLE_EQ(project.state().mainClips[0].transitionDuration, 0.5);

    VideoEditExporter::Request request;
    request.state = std::make_shared<const TimelineState>(project.state());
    request.encode.preset = "veryfast";
    request.output = folder_ / "dropped.mp4";
    request.workRoot = folder_ / "work";
    fs::create_directories(request.workRoot);
    VideoEditExporter exporter(QString::fromStdString((folder_ / "settings.ini").string()));
    FFmpegRuntime runtime;
    runtime.url = mediatest::ffmpegPath();
    exporter.start({1, "Judge"}, runtime, request);
    QElapsedTimer clock;
    clock.start();
    while (exporter.isExporting() && clock.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(exporter.errorMessage()) << *exporter.errorMessage();
    ASSERT_TRUE(fs::exists(request.output));

    // ffmpeg's own cross fade of the same media: the outgoing clip runs on into its spare
    // 0.5 s and the two overlap there, as the resolved timeline lays them.
    const std::string xfade = tavlen::testing::xfadeReference("fade", 3, 0.5, 1, 4);
    const std::string cut = tavlen::testing::cutReference(3, 1, 4);
    // The seam's frames (3.05...3.45 s) against both; the export's own coding loss, measured
    // away from the seam (1.0...1.4 s), is the yardstick.
    const double coding = meanDifference(request.output, xfade, 1.0, 1.4);
    const double fromXfade = meanDifference(request.output, xfade, 3.05, 3.45);
    const double fromCut = meanDifference(request.output, cut, 3.05, 3.45);
    std::printf("mean luma difference: coding %.2f, from xfade %.2f, from the cut %.2f\n", coding, fromXfade, fromCut);
    EXPECT_LT(fromXfade, coding + 1.5) << "the seam is ffmpeg's cross fade, within the coding loss";
    EXPECT_GT(fromCut, fromXfade + 10) << "the seam is no cut";
}
