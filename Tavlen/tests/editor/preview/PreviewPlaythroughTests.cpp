// Playing a timeline of a movie, a still and a movie, imported as a user imports them, from the
// start to the end again and again: the clock keeps the wall clock's pace (it never leaps), it
// stops at the end with the picture and the sound, and the picture at the clock's time is
// ffmpeg's frame of the clip that lies there. The tolerances are wide: the machine may be busy.
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/LivePreview.h"
#include "Tavlen/editor/preview/PreviewColumnView.h"
#include "Tavlen/editor/preview/PreviewView.h"
#include "Tavlen/editor/preview/TransportBar.h"
#include "Tavlen/editor/preview/TransportControls.h"
#include "Tavlen/media/composition/BlackBaseVideoFactory.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "core/media/FileURL.h"
#include "platform/audio/AudioOutput.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>
#include <cstdio>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

void make(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(mediatest::runTool(argv).exitCode, 0) << args.back();
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) tavlen::testing::turnEvents(5);
}

// The mean difference of two pictures, per channel (0-255), compared at a small common size.
double difference(const QImage& a, const QImage& b) {
    const QSize size(64, 36);
    const QImage x = a.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage y = b.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int j = 0; j < size.height(); ++j)
        for (int i = 0; i < size.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * size.width() * size.height());
}

class PreviewPlaythrough : public ::testing::Test {
protected:
    void SetUp() override {
        tavlen::testing::ensureApplication();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        const fs::path dir = folder.path();
        make({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=1", "-f", "lavfi", "-i",
              "sine=frequency=440:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
              (dir / "first.mp4").string()});
        make({"-f", "lavfi", "-i", "color=c=0xD0A000:size=320x180", "-vf",
              "drawbox=x=40:y=30:w=120:h=90:color=0x2040FF:t=fill", "-frames:v", "1", (dir / "still.png").string()});
        make({"-f", "lavfi", "-i", "rgbtestsrc=size=320x180:rate=30:duration=1", "-f", "lavfi", "-i",
              "sine=frequency=660:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
              (dir / "last.mp4").string()});
        bases = std::make_unique<BlackBaseVideoFactory>(dir / "bases", mediatest::ffmpegPath());
        LivePreviewOptions options;
        options.audio.makeOutput = [] { return platform::audio::AudioOutput::silent(); };
        options.baseVideos = bases.get();
        ProjectServices services;
        services.makePreview = livePreview(options);
        const fs::path ffmpeg = mediatest::ffmpegPath();
        services.videoEngine = [ffmpeg] { return std::optional<fs::path>(ffmpeg); };
        project = std::make_unique<VideoEditProject>(services);
    }
    void TearDown() override { project.reset(); }

    // ffmpeg's picture of the timeline at `t`: the frame of the clip that lies there.
    QImage reference(double t) {
        const TimelineState& s = project->state();
        for (const EditClip& c : s.mainClips) {
            if (t < c.timelineStart - 1e-9 || t >= c.timelineEnd() - 1e-9) continue;
            const auto file = FileURL::toPath(c.sourceURL);
            if (!file) return {};
            const fs::path out = folder.path() / "reference.png";
            char at[32];
            std::snprintf(at, sizeof at, "%.4f", std::max(0.0, c.sourceTime(t)));
            make({"-ss", at, "-i", file->string(), "-frames:v", "1", "-update", "1", out.string()});
            return QImage(QString::fromStdString(out.string()));
        }
        return {};
    }

    QImage stage(PreviewView& view) { return view.grab().toImage().copy(view.stageRect().toAlignedRect()); }

    tavlen::testing::TempFolder folder;
    tavlen::testing::ScopedEnv cache{"XDG_CACHE_HOME", (folder.path() / "cache").string()};
    std::unique_ptr<BlackBaseVideoFactory> bases;
    std::unique_ptr<VideoEditProject> project;
};

}  // namespace

TEST_F(PreviewPlaythrough, PlaysMovieStillMovieToTheEndInStepWithTheWallClockTenTimes) {
    PreviewColumnView column(*project);
    column.resize(800, 560);
    column.show();
    PreviewView& view = column.previewView();
    PlayerClock& clock = project->clock();

    // One after the other, as dropped one by one: each lands after the last.
    for (const char* name : {"first.mp4", "still.png", "last.mp4"}) {
        const std::size_t before = project->state().mainClips.size();
        project->importFiles({folder.path() / name}, false);
        ASSERT_TRUE(tavlen::testing::waitUntil([&] {
            if (project->importingCount() != 0 || project->state().mainClips.size() != before + 1) return false;
            for (const EditClip& c : project->state().mainClips)
                if (c.needsStillConversion) return false;
            return true;
        })) << name << " lands (the still converted)";
    }
    ASSERT_TRUE(project->state().mainClips[1].isStillImage());
    // The still shows for a second, as a user trims it, and the last movie follows on.
    project->mutate([](TimelineState& s) {
        s.mainClips.edit(1).sourceDuration = 1;
        s.mainClips.edit(2).timelineStart = s.mainClips[1].timelineEnd();
    });
    const double end = project->state().duration();
    ASSERT_NEAR(end, 3, 0.1);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        return !project->preview().isRebuilding() && project->preview().buildsInstalled() >= 1;
    }));
    ASSERT_TRUE(project->previewAudio().hasEngine());
    TransportPlayButton& play = column.transportBar().playButton();

    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        clock.seek(0);
        spin(100);
        QElapsedTimer wall;
        play.click();
        wall.start();
        ASSERT_TRUE(clock.isPlaying());
        double last = 0, worstAhead = 0, worstBehind = 0;
        // A stop at the end is waited for generously; the clock is read every few milliseconds.
        while (clock.isPlaying() && wall.elapsed() < 30000) {
            tavlen::testing::turnEvents(5);
            const double t = clock.time(), w = static_cast<double>(wall.elapsed()) / 1000;
            ASSERT_GE(t, last - 1e-9) << "the clock never runs back";
            ASSERT_LE(t, end + 1e-9) << "the clock never runs past the end";
            worstAhead = std::max(worstAhead, t - w);
            worstBehind = std::max(worstBehind, w - t);
            last = t;
        }
        const double played = static_cast<double>(wall.elapsed()) / 1000;
        ASSERT_FALSE(clock.isPlaying()) << "playback stops at the end";
        EXPECT_LE(worstAhead, 0.5) << "the clock leapt ahead of the wall clock";
        EXPECT_GE(played, end - 0.5) << "the end came early";
        EXPECT_LE(worstBehind, 3.0) << "the clock fell far behind the wall clock";
        EXPECT_DOUBLE_EQ(clock.time(), end) << "the playhead stays at the end";
        // The sound plays out what its engine has not rendered yet, then stops at the end too.
        EXPECT_TRUE(tavlen::testing::waitUntil([&] { return !(clock.audioSource() && clock.audioSource()->isPlaying()); }))
            << "the sound stopped after the picture";
        EXPECT_NEAR(clock.audioSource()->playbackPosition(), end, 1.0 / 48000) << "the sound waits at the end";
        EXPECT_EQ(play.symbolName(), "play.fill") << "the button offers Play again";
        spin(150);
        EXPECT_DOUBLE_EQ(clock.time(), end);
        EXPECT_DOUBLE_EQ(project->playheadTime(), end);
    }

    // The picture at the clock's time is the frame of the clip that lies there, once made.
    for (const double t : {0.5, 1.5, 2.5, end}) {
        SCOPED_TRACE("at " + std::to_string(t));
        clock.seek(t);
        const QImage expected = reference(std::min(t, end - 1.0 / 30));
        ASSERT_FALSE(expected.isNull());
        double best = 1e9;
        tavlen::testing::waitUntil([&] {
            best = std::min(best, difference(stage(view), expected));
            return best < 12;
        });
        EXPECT_LT(best, 12) << "the picture shows another moment";
    }
}
