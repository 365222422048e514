// A transition card dragged from the editor's transition panel with the real pointer (under a
// private Xvfb with openbox) and dropped on the seam of the main track, then exported: the
// seam's frames match ffmpeg's own xfade of that kind and differ from the cut.
#include "../editor/timelineview/TimelineWindowDriver.h"
#include "../editor/timelineview/TimelineXSession.h"
#include "../media/MediaFixtures.h"
#include "XfadeJudge.h"
#include "Tavlen/editor/timelineview/TimelineDragController.h"
#include "Tavlen/editor/timelineview/TransitionDragPayload.h"
#include "Tavlen/editor/timelineview/TransitionDropDelegate.h"
#include "Tavlen/editor/transitions/TransitionCard.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/media/FFmpegRuntime.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QScrollArea>

#include <gtest/gtest.h>

#include <cstdio>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

ORVIK_X_SESSION_CASE(TransitionCardDrop)

namespace {

struct CardCase {
    ClipTransition kind;
    const char* xfade;
};

class TransitionCardDrop : public ::testing::TestWithParam<CardCase> {
protected:
    void SetUp() override {
        if (!insideXSession()) GTEST_SKIP() << "runs inside TransitionCardDropSession's X session";
        ORVIK_REQUIRE_TOOL("ffmpeg");
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "tavlen_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        folder_ = fs::temp_directory_path() / ("transition-card-" + platform::Uuid::random().toString());
        fs::create_directories(folder_);
        make("a.mp4", "testsrc2=s=320x240:r=30:d=4");
        make("b.mp4", "smptehdbars=s=320x240:r=30:d=4");
    }
    void TearDown() override {
        std::error_code ec;
        if (!folder_.empty() && qEnvironmentVariableIsEmpty("TAVLEN_KEEP_TRANSITION_EXPORT")) fs::remove_all(folder_, ec);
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
    fs::path folder_;
};

}  // namespace

TEST_P(TransitionCardDrop, ACardDroppedOnTheSeamExportsAsFfmpegsXfadeOfItsKind) {
    const CardCase c = GetParam();
    VideoEditProject project;
    project.setVideoEngineLocator([] { return std::nullopt; });
    TimelineState s;
    s.frameRate = ProjectFrameRate::fps30;  // the sources' rate, so frames pair one to one
    s.mainClips = {clip("a.mp4", 0, 0), clip("b.mp4", 3, 1)};
    project.setState(s);
    project.setPixelsPerSecond(100);
    EditorWindow window(project);
    ASSERT_NE(window.timeline, nullptr);
    ASSERT_TRUE(window.exposed());

    TransitionCard* card = nullptr;
    for (TransitionCard* each : window.editor->findChildren<TransitionCard*>())
        if (each->kind() == c.kind && each->isVisible()) card = each;
    ASSERT_NE(card, nullptr) << "no card of " << rawValue(c.kind) << " in the panel";
    for (QWidget* w = card->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(card);
    QCoreApplication::processEvents();

    const TimelineRowLayout* main = window.row(TrackSlot::main());
    ASSERT_NE(main, nullptr);
    const QPoint from = card->mapToGlobal(card->rect().center());
    const QPoint seam = window.viewport()->mapToGlobal(window.inViewport(QPointF(3 * 100 + 6, main->midY)));
    RealPointerDrag drag(
        from, seam, [] { return TransitionDragPayload::current.has_value(); },
        [&] { return window.timeline->interaction().transitionDrop.has_value(); });
    drag.run();
    ASSERT_TRUE(waitFor([&] { return drag.done() && !TransitionDragPayload::current; }, 90000))
        << "drag began: " << drag.sawStart() << ", over the seam: " << drag.sawOver();
    EXPECT_TRUE(drag.sawOver());
    ASSERT_TRUE(waitFor([&] { return project.state().mainClips[0].transitionAfter == c.kind; }))
        << "the drop did not apply " << rawValue(c.kind);
    EXPECT_FALSE(window.timeline->interaction().transitionDrop.has_value()) << "the outline stays after the drop";
    EXPECT_FALSE(TransitionDragPayload::current.has_value());
    const double duration = project.state().mainClips[0].transitionDuration;
    ASSERT_GT(duration, 0.1);
    window.shot(QString::fromStdString((fs::temp_directory_path() / ("orvik-card-drop-" + std::string(c.xfade) + ".png")).string()));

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
    ASSERT_TRUE(waitFor([&] { return !exporter.isExporting(); }, 240000));
    ASSERT_FALSE(exporter.errorMessage()) << *exporter.errorMessage();
    ASSERT_TRUE(fs::exists(request.output));

    auto judge = [&](const std::string& reference, double from, double to) {
        return meanLumaDifference(request.output, folder_ / "a.mp4", folder_ / "b.mp4", reference, from, to);
    };
    const std::string xfade = xfadeReference(c.xfade, 3, duration, 1, 4);
    const double coding = judge(xfade, 1.0, 1.4);
    const double fromXfade = judge(xfade, 3.05, 3 + duration - 0.05);
    const double fromCut = judge(cutReference(3, 1, 4), 3.05, 3 + duration - 0.05);
    std::printf("%s: mean luma difference: coding %.2f, from xfade %.2f, from the cut %.2f\n", c.xfade, coding,
                fromXfade, fromCut);
    EXPECT_LT(fromXfade, coding + 1.5) << "the seam is ffmpeg's " << c.xfade << ", within the coding loss";
    EXPECT_GT(fromCut, fromXfade + 10) << "the seam is no cut";
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransitionCardDrop,
                         ::testing::Values(CardCase{ClipTransition::crossFade, "fade"},
                                           CardCase{ClipTransition::wipeLeft, "wipeleft"}),
                         [](const auto& info) { return std::string(info.param.xfade); });
