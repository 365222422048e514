// The developer switches as the start-up hooks read them, and what an editor's appearance does
// with them: nothing in a plain run; in a smoke run the smoke media (made here with ffmpeg) or
// the smoke project land in an empty timeline, then the benchmark and the driver are handed the
// project.
#include "Tavlen/dev/DeveloperSwitches.h"
#include "Tavlen/dev/SmokeHooks.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/tests/edits/EditTestSupport.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

// The reader takes its variable lookup and its starting folder as arguments, so each row supplies
// a small map instead of changing the process environment. Rows are compared as whole
// DeveloperSwitches values, which means a row also fails when a switch it did not mention turns
// on.
TEST(DeveloperSwitches, EachVariableReadsAsItsHookUsesIt) {
    using Env = std::map<std::string, std::string>;
    using Files = std::vector<fs::path>;
    struct Case {
        const char* what;
        Env env;
        DeveloperSwitches expected;
    };
    // Starts from a default DeveloperSwitches and assigns one member, so everything else in the
    // expected value stays at its default. Passing an empty list still performs the assignment,
    // which is how the single-colon row is written differently from the rows that expect plain
    // defaults.
    auto videos = [](Files f) {
        DeveloperSwitches s;
        s.smokeVideos = std::move(f);
        return s;
    };
    auto project = [](fs::path p) {
        DeveloperSwitches s;
        s.smokeProject = std::move(p);
        return s;
    };
    DeveloperSwitches bench, script, both;
    bench.benchmark = true;
    script.smokeScript = true;
    both.benchmark = both.smokeScript = true;
    // The video variable is split at colons and empty pieces are dropped: "/m/a.mp4::/m/b.mov:"
    // splits into four pieces, two of them empty, and leaves two files. Spaces are kept inside a
    // path. The benchmark and driver rows use an empty value on purpose, because presence alone
    // switches those on, whereas an empty video or project value counts as not set.
    const Case cases[] = {
        {"nothing set", {}, {}},
        {"doubled and trailing colons", {{"TAVLEN_SMOKE_VIDEO", "/m/a.mp4::/m/b.mov:"}}, videos({"/m/a.mp4", "/m/b.mov"})},
        {"a leading colon", {{"TAVLEN_SMOKE_VIDEO", ":/m/a.mp4"}}, videos({"/m/a.mp4"})},
        {"one colon: set, but no files", {{"TAVLEN_SMOKE_VIDEO", ":"}}, videos({})},
        {"an empty value is not set", {{"TAVLEN_SMOKE_VIDEO", ""}, {"TAVLEN_SMOKE_PROJECT", ""}}, {}},
        {"relative paths start in the current folder", {{"TAVLEN_SMOKE_VIDEO", "clips/a b.mp4"}},
         videos({"/work/here/clips/a b.mp4"})},
        {"a project", {{"TAVLEN_SMOKE_PROJECT", "/p/Trip.orvik"}}, project("/p/Trip.orvik")},
        {"a relative project", {{"TAVLEN_SMOKE_PROJECT", "Trip.orvik"}}, project("/work/here/Trip.orvik")},
        {"the benchmark by its presence", {{"TAVLEN_BENCH_OUT", ""}}, bench},
        {"the driver by its presence", {{"TAVLEN_SMOKE_SCRIPT", ""}}, script},
        {"both runs", {{"TAVLEN_BENCH_OUT", "/r.json"}, {"TAVLEN_SMOKE_SCRIPT", "/s.json"}}, both},
        {"other variables are not ours", {{"TAVLEN_SMOKE_VIDEOS", "/m/a.mp4"}, {"TAVLEN_BENCH", "1"}}, {}},
    };
    for (const Case& c : cases) {
        // The lookup behaves like getenv: a null pointer for a missing name, otherwise a pointer
        // to the text. That pointer refers to a string inside c.env, which outlives the call. The
        // null result is what lets the reader tell a missing variable from one that is set but
        // empty.
        const DeveloperSwitches s = DeveloperSwitches::read(
            [&](const char* name) -> const char* {
                auto it = c.env.find(name);
                return it == c.env.end() ? nullptr : it->second.c_str();
            },
            "/work/here");
        EXPECT_EQ(s, c.expected) << c.what;
    }
}

TEST(SmokeHooks, OnlySmokeBuildsRedirectTheirCaches) {
    struct Case {
        const char* identifier;
        const char* folder;
        std::optional<fs::path> expected;
    };
    // The identifier has to end with the smoke part: the fifth row carries the same word in the
    // middle and gets no override. A smoke identifier alone is not enough either, since a null or
    // empty folder gives nothing. A relative folder is resolved against the process's current
    // folder.
    const Case cases[] = {{"com.tavlen.Tavlen", "/tmp/smoke", std::nullopt},
                          {"com.tavlen.Tavlen.pellamsmoke", "/tmp/smoke", fs::path("/tmp/smoke")},
                          {"com.tavlen.Tavlen.pellamsmoke", "", std::nullopt},
                          {"com.tavlen.Tavlen.pellamsmoke", nullptr, std::nullopt},
                          {"com.tavlen.pellamsmoke.Tavlen", "/tmp/smoke", std::nullopt},
                          {"com.tavlen.Tavlen.pellamsmoke", "run/cache", fs::current_path() / "run/cache"}};
    for (const Case& c : cases) {
        // The name is compared as text through string_view; comparing two const char pointers
        // would compare addresses. Any other variable name gets null.
        auto env = [&c](const char* name) { return std::string_view(name) == "TAVLEN_SMOKE_CACHE_DIR" ? c.folder : nullptr; };
        EXPECT_EQ(SmokeHooks::cacheOverride(c.identifier, env), c.expected) << c.identifier;
    }
}

namespace {

// Gives each test a project whose data and cache folders lie in a temporary folder, and a list of
// the hand-overs in the order they happened.
class SmokeHooksRun : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    // Waits for pending work and imports to finish before the project is destroyed, then runs the
    // events still queued. The project is released here, while the temporary folder and the
    // redirected environment still exist.
    void TearDown() override {
        waitUntil([&] { return project->pendingWork() == 0 && project->importingCount() == 0; });
        project.reset();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<VideoEditProject> makeProject() {
        ProjectServices services;
        const fs::path ffmpeg = mediatest::ffmpegPath();
        // The path is captured by copy because the service function is kept in the services and
        // may be called after this function has returned.
        services.videoEngine = [ffmpeg] { return std::optional<fs::path>(ffmpeg); };
        auto p = std::make_unique<VideoEditProject>(std::move(services));
        p->setVisible(false);  // no preview needed
        return p;
    }

    // Records the hand-over to the runners that follow the loading.
    SmokeHooks::Followers followers() {
        // Both functions capture the fixture and append a label with the project's address, so a
        // test can check who was called, in which order and with which project. They must not be
        // called after the fixture is gone.
        return {[this](VideoEditProject& p) { handedOver.emplace_back("bench", &p); },
                [this](VideoEditProject& p) { handedOver.emplace_back("driver", &p); }};
    }

    // Makes a one-second test pattern of 160x90 at 24 frames per second, about 24 frames. The
    // space in the file name takes the path handling through a name that needs care. The check is
    // an EXPECT because the ASSERT macros cannot be used in a function that returns a value.
    fs::path smokeVideo() {
        const fs::path file = tmp / "smoke clip.mp4";
        const auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc2=size=160x90:rate=24", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                                           "yuv420p", file.string()});
        EXPECT_EQ(r.exitCode, 0);
        return file;
    }

    // The order of these members matters. The folder has to exist before the two environment
    // variables point into it, and the variables have to be set before makeProject runs.
    // Destruction goes the other way round.
    TempFolder tmp;
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    std::unique_ptr<VideoEditProject> project = makeProject();
    std::vector<std::pair<std::string, VideoEditProject*>> handedOver;
};

}  // namespace

TEST_F(SmokeHooksRun, APlainRunChangesNothing) {
    // The hook in this test reads the real environment, so a variable left over in the shell would
    // make the run a smoke run. The test stops here in that case instead of failing later with a
    // misleading result.
    for (const char* name : {"TAVLEN_SMOKE_VIDEO", "TAVLEN_SMOKE_PROJECT", "TAVLEN_BENCH_OUT", "TAVLEN_SMOKE_SCRIPT"})
        ASSERT_EQ(std::getenv(name), nullptr) << name << " is set for the test run";
    SmokeHooks::editorHook(followers())(*project);
    // Work that the hook had only queued would start here, so the checks below cover delayed
    // effects as well as immediate ones.
    QCoreApplication::processEvents();
    EXPECT_TRUE(project->state().isEmpty());
    EXPECT_EQ(project->importingCount(), 0);
    EXPECT_EQ(project->pendingWork(), 0);
    EXPECT_FALSE(project->documentURL());
    EXPECT_FALSE(project->canUndo());
    // The runners are always handed the project; they start only on their own variables.
    EXPECT_EQ(handedOver, (decltype(handedOver){{"bench", project.get()}, {"driver", project.get()}}));
}

TEST_F(SmokeHooksRun, ASmokeRunImportsTheSmokeVideoIntoAnEmptyTimelineOnly) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path video = smokeVideo();
    // The leading and the doubled colon add empty pieces, so two paths remain: the clip just made
    // and one that does not exist.
    ScopedEnv smoke{"TAVLEN_SMOKE_VIDEO", ":" + video.string() + "::" + (tmp / "missing.mov").string()};
    SmokeHooks::editorHook(followers())(*project);
    EXPECT_EQ(handedOver.size(), 2u) << "the hand-over does not wait for the import";
    // Both conditions are needed. The import count may still be zero before the import has begun,
    // and a clip may already be there while the other file is being handled.
    ASSERT_TRUE(waitUntil([&] { return project->importingCount() == 0 && !project->state().mainClips.empty(); }));
    ASSERT_EQ(project->state().mainClips.size(), 1u) << "the missing file becomes a notice, not a clip";
    const EditClip& clip = project->state().mainClips[0];
    EXPECT_EQ(clip.sourceURL, FileURL::fromPath(video));
    EXPECT_NEAR(clip.sourceDuration, 1.0, 0.1);

    // The editor appearing again (or a second window on this project): its timeline has a clip.
    SmokeHooks::editorHook(followers())(*project);
    // A wrongly started second import would have to finish before it could add a clip, so the
    // count is checked only after the imports are done and the queue has run. Four hand-overs are
    // two for each call of the hook.
    waitUntil([&] { return project->importingCount() == 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(project->state().mainClips.size(), 1u);
    EXPECT_EQ(handedOver.size(), 4u);
}

TEST_F(SmokeHooksRun, TheSmokeProjectOpensLaterIntoAnEmptyTimeline) {
    TimelineState saved;
    saved.mainClips = {makeClip(0, 3)};
    const fs::path file = tmp / "Projects" / "Smoke.orvik";
    fs::create_directories(file.parent_path());
    VideoEditProjectIO::save(saved, file, {}, {});
    // The switches are filled in by hand and passed straight to editorDidAppear, so this test
    // needs no environment variable.
    DeveloperSwitches switches;
    switches.smokeProject = file;

    // A timeline that already has a clip keeps its own project.
    auto busy = makeProject();
    busy->setState(saved);
    // The followers are left empty here, so this call also covers an appearance with no runner to
    // hand over to.
    SmokeHooks::editorDidAppear(*busy, switches, {});
    // The project is opened later than the call, so looking at the document at once would prove
    // nothing. The wait gives a wrongly started open the time to show itself.
    waitUntil([&] { return busy->pendingWork() == 0; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(busy->documentURL());

    SmokeHooks::editorDidAppear(*project, switches, followers());
    EXPECT_FALSE(project->documentURL()) << "the hook does not wait for the open";
    EXPECT_EQ(handedOver.size(), 2u);
    // The document's path appears once the open has finished. The single clip from the saved file
    // then shows that its content was loaded too.
    ASSERT_TRUE(waitUntil([&] { return project->documentURL() == file; }));
    EXPECT_EQ(project->state().mainClips.size(), 1u);
}
