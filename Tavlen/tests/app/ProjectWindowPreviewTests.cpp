// A project window that closes while its project plays: through the real window controller and
// the registry, with the live preview (composition, frame queue and audio engine on a silent
// output) that the application gives every project.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/app/windows/ProjectWindowController.h"
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/LivePreview.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/composition/BlackBaseVideoFactory.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "core/media/FileURL.h"
#include "platform/audio/AudioOutput.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) tavlen::testing::turnEvents(5);
}

class ProjectWindowPreview : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        movie = folder.path() / "tone.mp4";
        ASSERT_EQ(mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc2=size=160x90:rate=30:duration=6", "-f", "lavfi", "-i",
                                      "sine=frequency=440:duration=6", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                                      "aac", "-shortest", movie.string()})
                      .exitCode,
                  0);
        bases = std::make_unique<BlackBaseVideoFactory>(folder.path() / "bases", mediatest::ffmpegPath());
        LivePreviewOptions options;
        options.audio.makeOutput = [] { return platform::audio::AudioOutput::silent(); };
        options.baseVideos = bases.get();
        ProjectServices services;
        services.makePreview = livePreview(options);
        services.question = std::make_shared<FakeQuestion>();
        registry = std::make_unique<OpenProjects>();
        registry->setProjectServices(services);
        // An AI client worked on every project a moment ago.
        registry->setAIActivity([](const VideoEditProject&) { return std::optional<double>(1); });
        OpenProjects* r = registry.get();
        registry->setWindowMaker([r](VideoEditProject& p, OpenProjects::ClosedCallback closed) {
            return static_cast<ProjectWindowHost*>(new ProjectWindowController(p, std::move(closed), *r));
        });
    }
    void TearDown() override {
        registry.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    EditClip clip() const {
        EditClip c;
        c.sourceURL = FileURL::fromPath(movie);
        c.sourceDuration = 6;
        MediaInfo info;
        info.duration = 6;
        info.displaySize = {160, 90};
        info.frameRate = 30;
        info.videoCodec = "h264";
        info.hasAudio = true;
        c.info = info;
        return c;
    }

    TempFolder folder;
    fs::path movie;
    std::unique_ptr<BlackBaseVideoFactory> bases;
    std::unique_ptr<OpenProjects> registry;
};

}  // namespace

TEST_F(ProjectWindowPreview, ClosingTheWindowOfAProjectAnAIClientHoldsStopsItsPlayback) {
    registry->newProject(registry->primary());  // the AI client's project is not replaced
    ASSERT_EQ(registry->others().size(), 1u);
    VideoEditProject& project = *registry->others()[0];
    const EditClip c = clip();
    project.mutate([&](TimelineState& s) { s.mainClips = {c}; });
    ASSERT_TRUE(waitUntil([&] { return project.preview().buildsInstalled() >= 1; }));
    ASSERT_TRUE(project.previewAudio().hasEngine());
    PlayerClock& clock = project.clock();
    clock.play();
    ASSERT_TRUE(waitUntil([&] { return clock.time() > 0.3; }));
    ASSERT_TRUE(clock.isPlaying());

    auto* window = qobject_cast<ProjectWindowController*>(registry->window(&project));
    ASSERT_NE(window, nullptr);
    window->close();  // the user closes it; the AI client keeps the project open
    ASSERT_EQ(registry->others().size(), 1u);
    EXPECT_TRUE(registry->needsWindow(project));
    EXPECT_FALSE(registry->isVisible(project));

    // Nothing is left playing without a control to stop it.
    EXPECT_FALSE(clock.isPlaying());
    EXPECT_FALSE(clock.player().hasItem());
    EXPECT_FALSE(clock.hasVideo());
    EXPECT_EQ(clock.audioSource(), nullptr);
    EXPECT_FALSE(project.previewAudio().hasEngine()) << "the preview's audio engine is stopped and let go";
    EXPECT_DOUBLE_EQ(clock.time(), 0);
    spin(300);
    EXPECT_DOUBLE_EQ(clock.time(), 0);
    EXPECT_DOUBLE_EQ(project.playheadTime(), 0);

    // The AI client goes on editing: no preview is built while the project has no window, and
    // the history stays.
    const int installed = project.preview().buildsInstalled();
    project.mutate([](TimelineState& s) { s.mainClips.edit(0).sourceDuration = 4; });
    spin(400);
    EXPECT_EQ(project.preview().buildsInstalled(), installed);
    EXPECT_TRUE(project.canUndo());

    // Shown again, the project builds its preview and plays with a new engine.
    registry->showWindow(project, false);
    ASSERT_TRUE(waitUntil([&] { return project.preview().buildsInstalled() > installed; }));
    EXPECT_TRUE(project.previewAudio().hasEngine());
    EXPECT_NE(clock.audioSource(), nullptr);
    clock.play();
    ASSERT_TRUE(waitUntil([&] { return clock.time() > 0.2; }));
    clock.pause();
}

TEST_F(ProjectWindowPreview, ClosingAProjectForGoodStopsItsAutosaveAndPreview) {
    registry->newProject(registry->primary());
    ASSERT_EQ(registry->others().size(), 1u);
    VideoEditProject* project = registry->others()[0];
    const fs::path file = folder.path() / "held.orvik";
    ASSERT_TRUE(project->saveAs(file));
    project->setAutosaveDelay(60000);
    const EditClip c = clip();
    project->mutate([&](TimelineState& s) { s.mainClips = {c}; });
    ASSERT_TRUE(project->hasPendingAutosave());
    ASSERT_TRUE(waitUntil([&] { return project->preview().buildsInstalled() >= 1; }));
    project->clock().play();
    ASSERT_TRUE(waitUntil([&] { return project->clock().time() > 0.2; }));

    // Dropping it runs every shut-down step while the project still exists; the undo history
    // goes last, so what is read then is what the other steps left.
    bool autosaveWasPending = true, playing = true, engine = true, picture = true;
    QObject::connect(project, &VideoEditProject::undoStackChanged, [&] {
        autosaveWasPending = project->hasPendingAutosave();
        playing = project->clock().isPlaying();
        engine = project->previewAudio().hasEngine();
        picture = project->clock().player().hasItem();
    });
    registry->drop(*project);
    EXPECT_FALSE(autosaveWasPending);
    EXPECT_FALSE(playing);
    EXPECT_FALSE(engine);
    EXPECT_FALSE(picture);
}
