// Pictures of the compare window as a user sees it over a project window: the wipe at 50% as it
// opens (100%), the wipe at Fit, and side by side at Fit. Run under Xvfb with a window manager and
// QT_QPA_PLATFORM=xcb to see the sheet framed over its window; TAVLEN_SHOTS names the folder.
// Each picture is read back: the wipe line is white where the stage says, the panes are parted
// by black.
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/ui/CompareStageView.h"
#include "Tavlen/cloud/upscale/ui/CompareWindow.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/cloud/upscale/ui/CompareTestSupport.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "core/media/FileURL.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::comparetest;

namespace {

// The screen where there is one (the sheet is a window of its own), else the sheet alone.
QImage picture(QWidget& window) {
    tavlen::testing::pumpFor(0.4);
    if (QGuiApplication::platformName() == "xcb")
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = window.frameGeometry();
            return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        }
    return window.grab().toImage();
}

bool isWhite(QRgb c) { return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235; }
bool isBlack(QRgb c) { return qRed(c) < 20 && qGreen(c) < 20 && qBlue(c) < 20; }

}  // namespace

TEST(CompareWindowShots, WipeAtHalfAndSideBySideAtFit) {
    mediatest::app();
    // A soft 480 × 270 original of 6 s and the sharp 1280 × 720 upscale of its 1 s to 5 s.
    const auto original = mediatest::cachedMedia(
        "compare-shot-original-480x270.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=24:duration=6", "-f", "lavfi", "-i",
         "sine=frequency=330:sample_rate=48000:duration=6", "-vf", "scale=480:270:flags=area", "-c:v", "libx264",
         "-preset", "ultrafast", "-crf", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    const auto upscaled = mediatest::cachedMedia(
        "compare-shot-upscaled-1280x720-from-1s.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=24:duration=5", "-vf", "trim=start=1,setpts=PTS-STARTPTS",
         "-c:v", "libx264", "-preset", "ultrafast", "-crf", "16", "-pix_fmt", "yuv420p"});
    ASSERT_TRUE(std::filesystem::exists(original) && std::filesystem::exists(upscaled));

    auto project = tavlen::testing::quietProject();
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(original);
    clip.sourceStart = 1;
    clip.sourceDuration = 3;
    MediaInfo info;
    info.displaySize = {480, 270};
    info.duration = 6;
    info.frameRate = 24;
    clip.info = info;
    tavlen::testing::startQuietly(*project, [&](TimelineState& s) { s.mainClips = {clip}; });

    UpscaleJobServices services;
    UpscaleJobList jobs(UpscaleActivity::shared(), services);
    UpscaleRequest request;
    request.originalURL = clip.sourceURL;
    request.originalInfo = info;
    request.range.start = 1;
    request.range.end = 5;
    request.tier.id = "topaz-starlight";
    request.tier.title = "Starlight";
    request.target = UpscaleTarget::p1080;
    request.credits = 24;
    auto job = UpscaleJob::make(services, request, "Upscale", {clip.id}, CloudTaskOwner{}, UpscaleJob::ApprovedInPanel{});
    UpscaleOutcome outcome;
    outcome.file = upscaled;
    outcome.info.displaySize = {1280, 720};
    outcome.info.duration = 4;
    outcome.record.originalURL = clip.sourceURL;
    outcome.record.sourceOffset = 1;
    outcome.creditsCharged = 23.5;
    job->outcome = outcome;
    job->state = UpscaleJob::Done{};
    jobs.append(job);

    // The project window the sheet hangs from.
    QWidget editor;
    editor.setWindowTitle("Holiday — Orvik");
    editor.resize(1240, 780);
    editor.move(20, 10);
    editor.show();
    UpscaleCompareTarget target{UpscaleCompareTarget::Kind::job, job->id};
    UpscaleActivity::shared().setCompare(target);
    UpscaleComparePlayback::Options options;
    options.makeOutput = silentOutput;
    UpscaleCompareView window(*project, target, &jobs, &editor, options);
    window.show();
    window.playback().seek(1.5);
    ASSERT_TRUE(tavlen::testing::pumpUntil([&] {
        return window.playback().upscaledFrame().time > 1.4 && window.playback().originalFrame().time > 2.4;
    }));
    const auto folder = tavlen::testing::shotFolder("orvik-compare-shots");

    {
        SCOPED_TRACE("wipe at 50%, 100%");
        const QImage shot = picture(window);
        ASSERT_FALSE(shot.isNull());
        shot.save(QString::fromStdString((folder / "compare-wipe-50-100pct.png").string()));
        const QImage stage = window.stage().grab().toImage();
        const auto line = window.stage().currentLayout().divider;
        const double ratio = stage.width() / static_cast<double>(window.stage().width());
        EXPECT_TRUE(isWhite(stage.pixel(static_cast<int>((line.x() + 1) * ratio), 20))) << "the wipe line";
        EXPECT_DOUBLE_EQ(line.x() + 1, window.stage().width() * 0.5);
    }
    window.setZoom(UpscaleCompareZoom::fit);
    {
        SCOPED_TRACE("wipe at 50%, Fit");
        const QImage shot = picture(window);
        shot.save(QString::fromStdString((folder / "compare-wipe-50-fit.png").string()));
    }
    window.setMode(UpscaleCompareMode::sideBySide);
    {
        SCOPED_TRACE("side by side, Fit");
        const QImage shot = picture(window);
        shot.save(QString::fromStdString((folder / "compare-side-by-side-fit.png").string()));
        const QImage stage = window.stage().grab().toImage();
        const int y = stage.height() / 2;
        EXPECT_TRUE(isBlack(stage.pixel(stage.width() / 2, y))) << "the gap between the panes";
        EXPECT_FALSE(isBlack(stage.pixel(stage.width() / 4, y)));
        EXPECT_FALSE(isBlack(stage.pixel(3 * stage.width() / 4, y)));
    }
    window.closeCompare();
    UpscaleActivity::shared().setCompare(std::nullopt);
}
