// An undo that brings back an image clip still waiting for its conversion, after the converted
// movie has reached the still-clip cache: the clip takes the movie and what is known of it,
// and the preview is rebuilt for the new source even when the undone step only changed the mix.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/StillImageClipFactory.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Both tests drive a real VideoEditProject with preview and audio services that count their calls,
// so a full rebuild (build) can be told from a mix pushed to the running engine (apply). The
// fixture hands both services to the project and keeps shared pointers of its own to read the
// counts. Each test puts in one image clip marked as waiting for conversion, clears the undo
// history, lets the rebuild settle, changes the volume and undoes that. They differ in whether a
// movie lies at the image's cache path by then.
class CountingPreview : public PreviewEngine {
public:
    std::atomic<int> builds{0};
    Build build(const TimelineState& state) override {
        ++builds;
        Build b;
        b.hasAsset = !state.mainClips.empty();
        b.renderSize = state.canvasSize();
        return b;
    }
    void install(const TimelineState&, const Build&) override {}
};

class RunningAudio : public PreviewAudio {
public:
    int applied = 0;
    // Reports an engine from the start; the tests count on a volume change reaching apply instead
    // of starting a rebuild.
    bool hasEngine() const override { return true; }
    void apply(const TimelineState&) override { ++applied; }
};

class UndoStillRefresh : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    // Members are destroyed only after TearDown, so the project's work ends here while the
    // temporary folder and the cache variable still exist.
    void TearDown() override {
        waitUntil([&] { return project->pendingWork() == 0 && !project->isRebuilding(); });
        project.reset();
        QCoreApplication::processEvents();
    }

    TempFolder tmp;
    // Needs tmp above it and must stay before the project: members are initialised in this order,
    // so XDG_CACHE_HOME is set when the project is built.
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    std::shared_ptr<CountingPreview> preview = std::make_shared<CountingPreview>();
    std::shared_ptr<RunningAudio> audio = std::make_shared<RunningAudio>();
    std::unique_ptr<VideoEditProject> project = [this] {
        ProjectServices services;
        services.preview = preview;
        services.audio = audio;
        services.settings = std::make_shared<InMemorySettingsStore>();
        services.videoEngine = [] { return std::nullopt; };
        return std::make_unique<VideoEditProject>(std::move(services));
    }();

    // A fatal assertion ends only this helper: after a timeout the test is marked failed but runs
    // on.
    void settle() { ASSERT_TRUE(waitUntil([&] { return !project->isRebuilding(); })); }
};

}  // namespace

TEST_F(UndoStillRefresh, AnUndoneMixStepPicksUpTheConvertedMovieAndRebuilds) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path image = tmp / "still.png";
    EditClip still;
    still.sourceURL = FileURL::fromPath(tmp / "not-converted.mp4");
    still.stillImageURL = FileURL::fromPath(image);
    still.needsStillConversion = true;
    still.sourceDuration = 3;
    project->mutate([&](TimelineState& s) { s.mainClips = {still}; });
    // With the history empty, the volume change is the only step, so one undo leads back to the
    // waiting clip.
    project->removeAllUndoActions();
    settle();
    // A step that changes only the mix goes to the running engine.
    project->mutate([](TimelineState& s) { s.mainClips.edit(0).volume = 0.5; });
    ASSERT_TRUE(project->canUndo());
    EXPECT_EQ(audio->applied, 1);
    EXPECT_FALSE(project->isRebuilding());

    // Meanwhile the conversion finished and the movie was probed.
    const fs::path movie = StillImageClipFactory::cachePath(image, false);
    fs::create_directories(movie.parent_path());
    // The movie is made right at the cache path; the image itself is never written.
    const std::string make = "ffmpeg -nostdin -v error -f lavfi -i color=red:s=64x48:d=3 -pix_fmt yuv420p -y 'file:" +
                             movie.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::optional<MediaInfo> probed;
    bool answered = false;
    // Probed through the project's own cache, so that the undo can fill in the clip's info at
    // once: it is checked with no wait after undo.
    project->mediaProbes().info(movie, [&](std::optional<MediaInfo> info) {
        probed = std::move(info);
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    ASSERT_TRUE(probed);

    const int builds = preview->builds;
    project->undo();
    const EditClip& back = project->state().mainClips[0];
    EXPECT_EQ(back.sourceURL, FileURL::fromPath(movie));
    EXPECT_FALSE(back.needsStillConversion);
    ASSERT_TRUE(back.info);
    EXPECT_EQ(back.info->displaySize.width, 64);
    EXPECT_EQ(back.info->displaySize.height, 48);
    EXPECT_DOUBLE_EQ(back.volume, 1) << "the undone step";
    EXPECT_TRUE(project->isRebuilding()) << "a new source is more than the mix";
    settle();
    EXPECT_EQ(preview->builds, builds + 1);
    EXPECT_EQ(audio->applied, 1) << "the mix alone is not pushed for it";
}

TEST_F(UndoStillRefresh, WithoutACachedMovieTheClipComesBackAsItWas) {
    EditClip still;
    still.sourceURL = FileURL::fromPath(tmp / "not-converted.mp4");
    still.stillImageURL = FileURL::fromPath(tmp / "other.png");
    still.needsStillConversion = true;
    still.sourceDuration = 3;
    project->mutate([&](TimelineState& s) { s.mainClips = {still}; });
    project->removeAllUndoActions();
    const TimelineState before = project->state();
    settle();
    project->mutate([](TimelineState& s) { s.mainClips.edit(0).volume = 0.5; });
    project->undo();
    EXPECT_EQ(project->state(), before);
    // One apply for the step and one for its undo.
    EXPECT_EQ(audio->applied, 2) << "an undo of a mix step is a mix change again";
    EXPECT_FALSE(project->isRebuilding());
}
