// The live preview of a project of real clips made here with ffmpeg: the column plays with
// the clock advancing and the picture changing, and seeks show the clip at the new time.
// Screenshots of each step go to the temporary folder for a look.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/controller/PreviewAudioHost.h"
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/preview/CompositionPreviewEngine.h"
#include "Tavlen/editor/preview/LivePreview.h"
#include "Tavlen/editor/preview/PreviewColumnView.h"
#include "Tavlen/editor/preview/PreviewView.h"
#include "Tavlen/editor/preview/TransportBar.h"
#include "Tavlen/editor/preview/TransportControls.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/canvas/PreviewSubtitleLayer.h"
#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/toolbar/ClockPlayback.h"
#include "model/edits/LookEdits.h"
#include "Tavlen/media/audio/AudioMeterEngine.h"
#include "Tavlen/media/composition/BlackBaseVideoFactory.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/playback/PreviewFrameQueue.h"
#include "core/media/FileURL.h"
#include "platform/audio/AudioOutput.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "platform/system/tests/ProcessThreads.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <fstream>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

void make(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(mediatest::runTool(argv).exitCode, 0) << args.back();
}

struct Media {
    tavlen::testing::TempFolder folder;
    fs::path moving, red, green, tone;
};

const Media& media() {
    static Media m;
    static const bool made = [] {
        m.moving = m.folder.path() / "moving.mp4";
        m.red = m.folder.path() / "red.mp4";
        m.green = m.folder.path() / "green.mp4";
        m.tone = m.folder.path() / "tone.mp4";
        make({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=2", "-c:v", "libx264", "-g", "1", "-pix_fmt", "yuv420p",
              m.moving.string()});
        make({"-f", "lavfi", "-i", "color=c=red:size=320x180:rate=30:duration=1", "-c:v", "libx264", "-g", "1", "-pix_fmt",
              "yuv420p", m.red.string()});
        make({"-f", "lavfi", "-i", "color=c=0x00C000:size=320x180:rate=30:duration=1", "-c:v", "libx264", "-g", "1", "-pix_fmt",
              "yuv420p", m.green.string()});
        make({"-f", "lavfi", "-i", "color=c=gray:size=160x90:rate=30:duration=1", "-f", "lavfi", "-i",
              "sine=frequency=440:duration=1", "-c:v", "libx264", "-g", "1", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
              m.tone.string()});
        return true;
    }();
    (void)made;
    return m;
}

EditClip clipOf(const fs::path& file, double start, double length) {
    EditClip c;
    c.sourceURL = FileURL::fromPath(file);
    c.sourceDuration = length;
    c.timelineStart = start;
    MediaInfo info;
    info.duration = length;
    info.displaySize = {320, 180};
    info.frameRate = 30;
    info.videoCodec = "h264";
    // Every frame is a keyframe, and the facts say so: the optimizer has no source to probe or
    // transcode, whose results would land (and rebuild the preview) whenever they finish.
    info.keyframeInterval = 1.0 / 30;
    c.info = info;
    return c;
}

QColor centre(PreviewView& view) {
    const QImage shot = view.grab().toImage();
    return shot.pixelColor(view.stageRect().center().toPoint());
}

// What the screen shows of a widget now, as it was last painted: unlike grab(), this paints
// nothing, so a picture that was never repainted shows as it was.
QImage shown(QWidget& w) {
    QWidget* window = w.window();
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
    return screen.copy(QRect(w.mapTo(window, QPoint(0, 0)), w.size()));
}

// On an X display, the whole screen as the X server shows it, to $TAVLEN_SHOTS.
void rootShot(const std::string& name) {
    if (QGuiApplication::platformName() != "xcb") return;
    const fs::path file = tavlen::testing::shotFolder("orvik-preview") / name;
    EXPECT_EQ(QProcess::execute("import", {"-window", "root", QString::fromStdString(file.string())}), 0) << file;
}

QColor shownCentre(PreviewView& view) { return shown(view).pixelColor(view.stageRect().center().toPoint()); }

void save(QWidget& w, const std::string& name) {
    w.grab().save(QString::fromStdString((fs::temp_directory_path() / ("orvik-preview-" + name + ".png")).string()));
}

class PreviewPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        tavlen::testing::ensureApplication();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        bases = std::make_unique<BlackBaseVideoFactory>(media().folder.path() / "bases", mediatest::ffmpegPath());
        LivePreviewOptions options;
        options.audio.makeOutput = [] { return platform::audio::AudioOutput::silent(); };
        options.baseVideos = bases.get();
        ProjectServices services;
        services.makePreview = livePreview(options);
        project = std::make_unique<VideoEditProject>(services);
    }
    void TearDown() override { project.reset(); }

    // Runs the event loop for `ms` milliseconds.
    static void spin(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) tavlen::testing::turnEvents(5);
    }

    std::unique_ptr<BlackBaseVideoFactory> bases;
    std::unique_ptr<VideoEditProject> project;
};

TEST_F(PreviewPlayback, PlaysSeeksAndShowsTheClipAtThePlayhead) {
    PreviewColumnView column(*project);
    column.resize(900, 620);
    column.show();
    PreviewView& view = column.previewView();
    PlayerClock& clock = project->clock();
    save(column, "0-empty");

    TimelineState state = project->state();
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{
        clipOf(media().moving, 0, 2), clipOf(media().red, 2, 1), clipOf(media().green, 3, 1)});
    project->replaceState(state, true, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() >= 1; }));
    auto* engine = dynamic_cast<CompositionPreviewEngine*>(&project->previewEngine());
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->frames(), nullptr);
    EXPECT_TRUE(project->previewAudio().hasEngine());
    EXPECT_EQ(column.transportBar().timeLabel().text(), "0:00.0 / 0:04.0");
    EXPECT_TRUE(column.transportBar().playButton().isEnabled());

    // Seeking shows the clip under the playhead once its frame is made.
    clock.seek(2.5);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        const QColor c = centre(view);
        return c.red() > 180 && c.green() < 70 && c.blue() < 70;
    })) << "red at 2.5 s";
    EXPECT_EQ(column.transportBar().timeLabel().shown(), "0:02.5");
    save(column, "1-seek-red");
    clock.seek(3.5);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        const QColor c = centre(view);
        return c.green() > 140 && c.red() < 70 && c.blue() < 70;
    })) << "green at 3.5 s";
    save(column, "2-seek-green");

    // Playing from the start: the clock advances and the moving picture changes.
    clock.seek(0);
    spin(200);
    const QImage before = view.grab().toImage();
    column.transportBar().playButton().click();
    EXPECT_TRUE(clock.isPlaying());
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return clock.time() > 0.6; }));
    const QImage during = view.grab().toImage();
    save(column, "3-playing");
    EXPECT_NE(before, during);
    EXPECT_GT(engine->frames()->counts().shown, 5);
    column.transportBar().playButton().click();
    EXPECT_FALSE(clock.isPlaying());
    const double stopped = clock.time();
    spin(200);
    EXPECT_NEAR(clock.time(), stopped, 0.06);
    EXPECT_NEAR(project->playheadTime(), clock.time(), 1e-9);
    EXPECT_GT(clock.time(), 0.6);
}

// Quitting while a titled project plays and its next build runs: once the projects' previews
// are stopped, no thread of the preview is left to draw after the application object is gone
// (the projects themselves stay to the process's end).
TEST_F(PreviewPlayback, StoppingThePreviewsAtQuitLeavesNoPreviewThread) {
    PreviewColumnView column(*project);
    column.resize(900, 620);
    column.show();
    TimelineState state = project->state();
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{clipOf(media().moving, 0, 2), clipOf(media().red, 2, 1)});
    TextOverlay title;
    title.text = "A title on every frame";
    title.timelineStart = 0;
    title.duration = 3;
    state.textOverlays = {title};
    project->replaceState(state, true, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() >= 1; }));
    column.transportBar().playButton().click();
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->clock().time() > 0.3; }));
    auto* engine = dynamic_cast<CompositionPreviewEngine*>(&project->previewEngine());
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->frames(), nullptr);
    // The next build is under way (or queued) as the quit comes.
    title.text = "Another title";
    state.textOverlays = {title};
    project->replaceState(state, true, false);
    spin(PreviewScheduler::kQuietMilliseconds + 20);
    EXPECT_GT(orviktest::threadsNamed("Tavlen.PreviewFrames"), 0) << "a picture worker ran while playing";

    OpenProjects::shared().stopPreviews();
    for (const char* name : {"Tavlen.PreviewBuild", "Tavlen.PreviewFrames"})
        EXPECT_EQ(orviktest::threadsNamed(name), 0) << name;
    EXPECT_FALSE(project->clock().isPlaying());
}

TEST_F(PreviewPlayback, AnEditKeepsThePlayheadAndEmptyingTheTimelineStopsThePicture) {
    PreviewColumnView column(*project);
    column.resize(700, 500);
    column.show();
    TimelineState state = project->state();
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{clipOf(media().red, 0, 1), clipOf(media().green, 1, 1)});
    project->replaceState(state, true, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() >= 1; }));
    project->clock().seek(1.5);
    // Moving the green clip later: the playhead stays and the new build shows what is there now.
    state.mainClips.edit(1).timelineStart = 1.25;
    project->replaceState(state, true, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() >= 2; }));
    EXPECT_DOUBLE_EQ(project->clock().time(), 1.5);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return centre(column.previewView()).green() > 140; }));

    project->replaceState(TimelineState{}, true, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() >= 3; }));
    EXPECT_FALSE(project->clock().isPlaying());
    EXPECT_FALSE(project->clock().player().hasItem());
    save(column, "4-emptied");
}

// A composed frame at the shown size is copied onto the stage with black only around it: the
// stage looks as it does when the frame is drawn over a black stage, for stages on whole and on
// half pixels and of either orientation.
TEST_F(PreviewPlayback, ACopiedFrameShowsAsTheFrameOverTheBlackStage) {
    TimelineState state = project->state();
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{clipOf(media().moving, 0, 2)});
    project->replaceState(state, true, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() >= 1; }));
    project->clock().seek(0.7);
    PreviewView view(*project);
    for (const QSize size : {QSize(820, 620), QSize(821, 613), QSize(403, 517), QSize(1000, 331)}) {
        view.resize(size);
        view.show();
        PreviewPlayer& player = project->clock().player();
        ASSERT_TRUE(tavlen::testing::waitUntil([&] { return player.currentFrame().size() == player.shownSize(); }))
            << size.width() << "x" << size.height();
        const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage expected(view.size(), QImage::Format_RGB32);
        expected.fill(Qt::black);
        {
            QPainter p(&expected);
            p.setClipRect(view.stageRect());
            view.paintPicture(p, view.stageRect());
        }
        // The pixels wholly inside the stage, away from its rounded corners.
        const QRectF area = view.stageRect();
        const QRect stage(QPoint(static_cast<int>(std::ceil(area.left())), static_cast<int>(std::ceil(area.top()))),
                          QPoint(static_cast<int>(std::floor(area.right())) - 1, static_cast<int>(std::floor(area.bottom())) - 1));
        const int corner = static_cast<int>(PreviewView::kCornerRadius) + 1;
        int differing = 0;
        for (int y = stage.top(); y <= stage.bottom(); ++y)
            for (int x = stage.left(); x <= stage.right(); ++x) {
                const bool nearCorner = (x < stage.left() + corner || x > stage.right() - corner) &&
                                        (y < stage.top() + corner || y > stage.bottom() - corner);
                if (!nearCorner && shot.pixel(x, y) != expected.pixel(x, y)) ++differing;
            }
        EXPECT_EQ(differing, 0) << size.width() << "x" << size.height();
    }
}

TEST_F(PreviewPlayback, ALookGradesThePictureInItsSpanAtItsStrength) {
    PreviewColumnView column(*project);
    column.resize(700, 500);
    column.show();
    PreviewView& view = column.previewView();
    TimelineState state = project->state();
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{clipOf(media().red, 0, 1), clipOf(media().green, 1, 1)});
    FilterClip look;
    look.preset = FilterPreset::inkShadow;  // no colour at all
    look.timelineStart = 0.5;
    look.duration = 1;
    state.filters = {look};
    project->replaceState(state, true, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() >= 1; }));
    auto grey = [](const QColor& c) { return std::abs(c.red() - c.green()) < 8 && std::abs(c.green() - c.blue()) < 8; };

    PlayerClock& clock = project->clock();
    clock.seek(0.25);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        const QColor c = centre(view);
        return c.red() > 180 && c.green() < 70;
    })) << "red before the look";
    clock.seek(0.75);
    // Pure red through this look is a dark grey (about 0.13 of white).
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        const QColor c = centre(view);
        return grey(c) && c.red() > 15 && c.red() < 60;
    })) << "grey red in the look";
    save(column, "5-look");
    clock.seek(1.75);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        const QColor c = centre(view);
        return c.green() > 140 && c.red() < 70;
    })) << "green after the look";

    // A weaker look shows on the picture at once, without a rebuild.
    clock.seek(0.75);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return grey(centre(view)); }));
    const int installed = project->preview().buildsInstalled();
    project->mutate([&](TimelineState& s) { LookEdits::setFilterStrength(s, 0.2, s.filters[0].id); }, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        const QColor c = centre(view);
        return c.red() > c.green() + 100;
    })) << "mostly red at a fifth of the look";
    EXPECT_EQ(project->preview().buildsInstalled(), installed);
    // Hidden: no look at all.
    project->mutate([&](TimelineState& s) { s.filters[0].isHidden = true; }, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        const QColor c = centre(view);
        return c.red() > 180 && c.green() < 70;
    }));
}

// A look added at the playhead of a paused preview regrades the frame on screen right away:
// no seek, no paint asked for by the test.
TEST_F(PreviewPlayback, ALookAddedAtThePlayheadRegradesTheShownFrameAtOnce) {
    PreviewColumnView column(*project);
    column.resize(700, 500);
    column.show();
    PreviewView& view = column.previewView();
    TimelineState state = project->state();
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{clipOf(media().red, 0, 1)});
    project->replaceState(state, true, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() >= 1; }));
    PlayerClock& clock = project->clock();
    // At the start of a frame: the look begins at the playhead's time.
    clock.seek(0.5);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        const QColor c = shownCentre(view);
        return c.red() > 180 && c.green() < 70;
    })) << "red before the look";

    const int installed = project->preview().buildsInstalled();
    FilterPreset preset = FilterPreset::inkShadow;  // no colour at all
    ProjectItemCommands::addFilter(*project, preset, ClockPlayback(clock, *project));
    ASSERT_EQ(project->state().filters.size(), 1u);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        const QColor c = shownCentre(view);
        return std::abs(c.red() - c.green()) < 8 && c.red() < 60;
    })) << "the shown frame is still " << shownCentre(view).name().toStdString();
    EXPECT_DOUBLE_EQ(clock.time(), 0.5);
    EXPECT_EQ(project->preview().buildsInstalled(), installed) << "graded without a rebuild";
    EXPECT_DOUBLE_EQ(project->state().filters[0].timelineStart, 0.5);
    save(column, "6-look-at-playhead");
    rootShot("preview-look-at-playhead.png");
}

// Right after an SRT file lands, the cue under the playhead is on the picture, with the
// playhead where it was.
TEST_F(PreviewPlayback, AnImportedSRTShowsTheCueUnderThePlayheadAtOnce) {
    PreviewColumnView column(*project);
    PreviewView& view = column.previewView();
    // The subtitle layer over the picture, as the editor's view lays it.
    std::optional<platform::Uuid> editing;
    view.addLayer(std::make_unique<PreviewSubtitleLayer>(
        *project, project->clock(), project->burnInStyleSource(),
        PreviewSubtitleLayer::EditingCueBinding{[&] { return editing; },
                                                [&](std::optional<platform::Uuid> id) { editing = id; }}));
    column.resize(700, 500);
    column.show();
    TimelineState state = project->state();
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{clipOf(media().red, 0, 1), clipOf(media().green, 1, 1)});
    project->replaceState(state, true, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() >= 1; }));
    PlayerClock& clock = project->clock();
    clock.seek(1.25);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return shownCentre(view).green() > 140; }));
    // White text on green: count the near-white pixels of the stage's lower half.
    auto whiteBelow = [&] {
        const QImage image = shown(view);
        const QRect stage = view.stageRect().toRect();
        int white = 0;
        for (int y = stage.center().y(); y < stage.bottom(); ++y)
            for (int x = stage.left(); x < stage.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 220 && c.green() > 220 && c.blue() > 220) ++white;
            }
        return white;
    };
    const int before = whiteBelow();

    const fs::path srt = media().folder.path() / "lines.srt";
    {
        std::ofstream out(srt);
        out << "1\n00:00:00,500 --> 00:00:02,000\nWHITE LINE ON THE PICTURE\n\n";
    }
    std::optional<bool> attached;
    project->attachSubtitleFile(srt, [&](const VideoEditProject::SubtitleAttachment& outcome) { attached = outcome.attached; });
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return attached.has_value(); }));
    ASSERT_TRUE(*attached);
    ASSERT_TRUE(project->state().subtitle);
    EXPECT_TRUE(tavlen::testing::waitUntil([&] { return whiteBelow() > before + 200; })) << "no cue on the picture: " << whiteBelow();
    EXPECT_DOUBLE_EQ(clock.time(), 1.25);
    save(column, "7-srt-import");
    rootShot("preview-srt-import.png");
}

TEST_F(PreviewPlayback, AClipDragBuildsNoPreviewUntilItEndsAndThenNeverShowsAnOlderPicture) {
    PreviewColumnView column(*project);
    column.resize(700, 500);
    column.show();
    PreviewView& view = column.previewView();
    TimelineState state = project->state();
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{clipOf(media().red, 0, 1)});
    EditClip green = clipOf(media().green, 0, 1);
    green.placement = ClipPlacement{0.2, 0.5, 0.25, 0.25};
    EditLane lane;
    lane.clips = SharedList<EditClip>(std::vector<EditClip>{green});
    state.overlayTracks = SharedList<EditLane>(std::vector<EditLane>{lane});
    project->replaceState(state, true, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() >= 1; }));
    project->clock().seek(0.5);
    const QRectF stage = view.stageRect();
    auto colourAt = [&](double x) {
        return view.grab().toImage().pixelColor(QPointF(stage.left() + x * stage.width(), stage.center().y()).toPoint());
    };
    auto isGreen = [](const QColor& c) { return c.green() > 140 && c.red() < 70; };
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return isGreen(colourAt(0.2)); }));

    // Every picture painted from here on: the build it came from never goes back.
    std::vector<std::uint64_t> generations;
    std::vector<bool> greenAtEnd;
    auto look = [&] {
        const QColor c = colourAt(0.8);
        generations.push_back(project->clock().player().shownGeneration());
        greenAtEnd.push_back(isGreen(c));
    };
    const platform::Uuid id = green.id;
    const int builtBefore = project->preview().buildsStarted();
    for (int step = 1; step <= 12; ++step) {
        project->livePlacement(id, 0.2 + 0.05 * step, 0.5, 0.25, 0.25, project->clock().time());
        for (int i = 0; i < 3; ++i) {
            spin(15);
            look();
        }
    }
    // Still in the gesture: the steps build no composition, so the picture keeps the clip where
    // the gesture found it.
    spin(300);
    look();
    EXPECT_EQ(project->preview().buildsStarted(), builtBefore) << "a live step built the preview";
    EXPECT_TRUE(isGreen(colourAt(0.2))) << "the picture moved before the drag ended";
    EXPECT_FALSE(greenAtEnd.back());
    project->endLiveEdit(true);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        look();
        return !project->preview().isRebuilding();
    }));
    const auto last = static_cast<std::uint64_t>(project->preview().buildsStarted());
    EXPECT_EQ(project->preview().installedBuild(), last);
    // Until the last build's own first picture is on screen, the one before stays.
    ASSERT_TRUE(tavlen::testing::waitUntil([&] {
        spin(5);
        look();
        return generations.back() == last;
    }));
    save(column, "6-dragged");
    for (std::size_t i = 1; i < generations.size(); ++i) ASSERT_LE(generations[i - 1], generations[i]) << "picture " << i;
    // The end's rebuild shows the clip where the drag left it, and it never flashes back.
    const auto moved = std::find(greenAtEnd.begin(), greenAtEnd.end(), true);
    ASSERT_NE(moved, greenAtEnd.end()) << "the picture never showed the dragged clip";
    for (auto it = moved; it != greenAtEnd.end(); ++it) EXPECT_TRUE(*it) << "picture " << (it - greenAtEnd.begin());
}

TEST_F(PreviewPlayback, TheProjectsMetersGetTheEnginesSlots) {
    TimelineState state = project->state();
    EditClip sounding = clipOf(media().tone, 0, 1);
    sounding.info.edit().hasAudio = true;
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{sounding});
    project->replaceState(state, true, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() >= 1; }));
    // A peak the engine's master and main-track slots collect reaches the project's meters.
    auto* audio = dynamic_cast<PreviewAudioHost*>(&project->previewAudio());
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(audio->engine(), nullptr);
    audio->engine()->masterSlot()->raise(0.5f, 0.25f);
    const auto master = project->meters().reading(MeterKey::master(), 1);
    EXPECT_NEAR(master.left, AudioMeterEngine::level(0.5), 0.01);
    EXPECT_NEAR(master.right, AudioMeterEngine::level(0.25), 0.01);
    const auto tracks = audio->engine()->trackSlots();
    ASSERT_FALSE(tracks.empty());
    tracks.front().second->raise(1.0f, 1.0f);
    const auto main = project->meters().reading(MeterKey::track(TimelineRowHeightKey::main()), 1);
    EXPECT_NEAR(main.left, 0, 0.01);

    // A rebuild empties the levels shown: the old build's sound is gone.
    const int installed = project->preview().buildsInstalled();
    project->mutate([](TimelineState& s) { s.mainClips.edit(0).placement = ClipPlacement{0.5, 0.5, 0.5, 0.5}; });
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() > installed; }));
    EXPECT_DOUBLE_EQ(project->meters().reading(MeterKey::master(), 1).left, AudioMeterEngine::floorDB);
    EXPECT_DOUBLE_EQ(project->meters().reading(MeterKey::track(TimelineRowHeightKey::main()), 1).left,
                     AudioMeterEngine::floorDB);
    // The new build's sound reaches the meters again.
    audio->engine()->masterSlot()->raise(0.5f, 0.5f);
    EXPECT_NEAR(project->meters().reading(MeterKey::master(), 1).left, AudioMeterEngine::level(0.5), 0.01);
}

namespace {
// A sound device another program holds: it opens, but it does not start.
class BusyOutput final : public platform::audio::AudioOutput {
public:
    explicit BusyOutput(std::shared_ptr<int> starts) : starts_(std::move(starts)) {}
    void start(Render) override {
        ++*starts_;
        throw platform::audio::AudioOutputError("The sound output could not start: Device unavailable");
    }
    void stop() override {}
    bool isRunning() const override { return false; }
    std::string name() const override { return "busy"; }

private:
    std::shared_ptr<int> starts_;
};
}  // namespace

TEST_F(PreviewPlayback, ABusySoundDevicePlaysThePictureAlone) {
    auto starts = std::make_shared<int>(0);
    LivePreviewOptions options;
    options.audio.makeOutput = [starts] { return std::make_unique<BusyOutput>(starts); };
    options.baseVideos = bases.get();
    ProjectServices services;
    services.makePreview = livePreview(options);
    project = std::make_unique<VideoEditProject>(services);
    PreviewColumnView column(*project);
    column.resize(700, 500);
    column.show();
    TimelineState state = project->state();
    EditClip sounding = clipOf(media().tone, 1, 1);
    sounding.info.edit().hasAudio = true;
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{clipOf(media().moving, 0, 1), sounding});
    project->replaceState(state, true, false);
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() >= 1; }));
    EXPECT_EQ(*starts, 1);
    EXPECT_FALSE(project->previewAudio().hasEngine()) << "an engine that could not start is not kept";
    PlayerClock& clock = project->clock();
    EXPECT_EQ(clock.audioSource(), nullptr);

    // Play plays the picture, and the clock follows it.
    column.transportBar().playButton().click();
    EXPECT_TRUE(clock.isPlaying());
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return clock.time() > 0.5; })) << "the clock runs";
    EXPECT_TRUE(clock.isPlaying());
    column.transportBar().playButton().click();
    EXPECT_FALSE(clock.isPlaying());

    // A volume change has no engine to go to: it rebuilds, and the rebuild tries the device again.
    // (The optimized media work may rebuild the preview once more on its own, so count from here.)
    const int installed = project->preview().buildsInstalled();
    const int tried = *starts;
    project->mutate([](TimelineState& s) { s.mainClips.edit(1).volume = 0.5; });
    ASSERT_TRUE(tavlen::testing::waitUntil([&] { return project->preview().buildsInstalled() > installed; }));
    EXPECT_GT(*starts, tried);
    EXPECT_FALSE(project->previewAudio().hasEngine());
}

}  // namespace
