/*
 * Checks how a file named by the AI becomes the replacement for a clip's media. replacementPath
 * settles which folder a relative name belongs to, and replacementFile delivers a
 * ClipFileReplacement or an AIToolError through a callback. The second test uses real media
 * fixtures and follows one image through an engine still being looked for, an engine found missing
 * and a working ffmpeg. It swaps a controlled MediaToolchain into AIVideoEngine for the first two
 * stages and takes it out again before using the shared one.
 */
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/ai/clip/AIClipReplacement.h"
#include "Tavlen/ai/router/AIVideoEngine.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/edits/EditTestSupport.h"
#include "core/media/FileURL.h"
#include "model/timeline/SettingsStore.h"
#include "platform/system/Uuid.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <fstream>
#include <future>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// A file the call's folder lacks is taken from beside the project document; one in both is the
// call folder's.
TEST(AIClipReplacement, RelativePathsFallBackToTheProjectFolder) {
    // The workspace is built from the three objects before it, so they are declared first and
    // outlive it.
    InMemorySettingsStore store;
    AIAccessStore access(store);
    AIReadGrants grants({}, "/home/u", [](const std::vector<std::string>&) {});
    AIConfirmations confirmations;
    AIWorkspace workspace(grants, access, confirmations);
    const fs::path root = fs::temp_directory_path() / ("orvik-replacement-" + platform::Uuid::random().toString());
    const fs::path opened = root / "opened", project = root / "project";
    fs::create_directories(opened);
    fs::create_directories(project);
    // The content is irrelevant here, as only the chosen paths are compared.
    std::ofstream(project / "beside.mp4") << "x";
    std::ofstream(project / "both.mp4") << "x";
    std::ofstream(opened / "both.mp4") << "x";
    const AICallContext context{std::string("session"), "AI", std::string("p1"), std::nullopt};
    // Makes this folder the one that relative names in this context are resolved against first.
    workspace.open(opened, context);
    // The document itself is never created on disk; its parent folder is what counts.
    const fs::path document = project / "Film.orvik";
    EXPECT_EQ(AIClipEdit::replacementPath("beside.mp4", workspace, context, document), project / "beside.mp4");
    EXPECT_EQ(AIClipEdit::replacementPath("both.mp4", workspace, context, document), opened / "both.mp4");
    // Missing everywhere: the call folder's path, for the refusal to name.
    EXPECT_EQ(AIClipEdit::replacementPath("gone.mp4", workspace, context, document), opened / "gone.mp4");
    // Without a project document there is no second folder to try, so the result is in the opened
    // folder even though the file exists only beside the project.
    EXPECT_EQ(AIClipEdit::replacementPath("beside.mp4", workspace, context, std::nullopt), opened / "beside.mp4");
    fs::remove_all(root);
}

// Waits for the callback's outcome and returns it. The arguments are passed by reference and stay
// valid, since the function returns only after the callback has run. The promise is shared so that
// the callback can be copied.
AIClipEdit::ReplacementOutcome replaced(const std::string& file, const EditClip& clip, VideoEditProject& project,
                                        const AIWorkspace& workspace, const AICallContext& context) {
    auto promise = std::make_shared<std::promise<AIClipEdit::ReplacementOutcome>>();
    auto future = promise->get_future();
    AIClipEdit::replacementFile(file, clip, project, workspace, context,
                                [promise](AIClipEdit::ReplacementOutcome o) { promise->set_value(std::move(o)); });
    return testing::pumpUntil(future);
}

// An image for a picture clip becomes a still clip once the video engine is found (before that
// the AI is asked to retry); movies and sound keep their own facts; the refusals name the file.
TEST(AIClipReplacement, FilesBecomeReplacementsByTheirKind) {
    testing::eventLoop();
    InMemorySettingsStore store;
    AIAccessStore access(store);
    AIReadGrants grants({}, "/home/u", [](const std::vector<std::string>&) {});
    AIConfirmations confirmations;
    AIWorkspace workspace(grants, access, confirmations);
    const fs::path folder = fs::temp_directory_path() / ("orvik-replacing-" + platform::Uuid::random().toString());
    // A sibling whose name begins with the opened folder's full name, so a check that only
    // compared the start of the path text would take it for a file inside.
    const fs::path outside = folder.string() + "-outside";
    fs::create_directories(folder);
    fs::create_directories(outside);
    fs::copy_file(mediatest::fixtures().h264Audio, folder / "movie.mp4");
    fs::copy_file(mediatest::fixtures().audioOnly, folder / "sound.m4a");
    fs::copy_file(mediatest::fixtures().still, folder / "photo.png");
    fs::copy_file(mediatest::fixtures().still, outside / "far.png");
    const AICallContext context{std::string("session"), "AI", std::string("p1"), std::nullopt};
    workspace.open(folder, context);
    VideoEditProject project;
    EditClip picture = testing::makeClip(0, 1);
    picture.sourceURL = FileURL::fromPath(folder / "movie.mp4");
    // The sound clip is a copy that differs only in the audio flag, so different results for the
    // same file come from that flag alone.
    EditClip sound = picture;
    sound.isAudioOnly = true;

    // Gives an empty text for a success, so an unexpected success shows up as a failed comparison
    // and not as an exception from std::get.
    auto refusalOf = [](const AIClipEdit::ReplacementOutcome& o) {
        return std::holds_alternative<AIToolError>(o) ? std::get<AIToolError>(o).message() : std::string();
    };
    EXPECT_EQ(refusalOf(replaced("none.mp4", picture, project, workspace, context)), "none.mp4 does not exist.");
    // The file exists, so this refusal is about its place alone. It names just the file, not the
    // full path that was passed.
    EXPECT_EQ(refusalOf(replaced((outside / "far.png").string(), picture, project, workspace, context)),
              "far.png is outside the opened folder. Look at it first (look file=…, which asks the user once), then swap "
              "it in.");

    // std::get throws if a refusal came back, which fails the test here.
    const auto movie = std::get<ClipFileReplacement>(replaced("movie.mp4", picture, project, workspace, context));
    EXPECT_EQ(movie.kind, ClipFileReplacement::Kind::video);
    EXPECT_TRUE(movie.hasAudio);
    EXPECT_NEAR(movie.duration, 1, 0.1);
    ASSERT_TRUE(movie.info);
    EXPECT_EQ(movie.info->displaySize.width, 320);
    const auto audio = std::get<ClipFileReplacement>(replaced("sound.m4a", sound, project, workspace, context));
    EXPECT_EQ(audio.kind, ClipFileReplacement::Kind::audio);
    EXPECT_TRUE(audio.hasAudio);
    // A sound file has no picture, so it comes without picture info.
    EXPECT_FALSE(audio.info);
    // An image for a sound clip is not converted; the check of the replacement refuses it.
    const auto forSound = std::get<ClipFileReplacement>(replaced("photo.png", sound, project, workspace, context));
    EXPECT_EQ(forSound.kind, ClipFileReplacement::Kind::image);
    EXPECT_FALSE(forSound.stillVideo);

    {
        // An engine still being looked for: the one retryable refusal at once, although other
        // tools would wait for it longer than the lookup takes here.
        std::promise<FFmpegRuntime::Lookup> release;
        // get() blocks the lookup until the promise is set, which keeps the engine in its "still
        // being looked for" state. A shared future can be copied along with the lambda.
        std::shared_future<FFmpegRuntime::Lookup> found = release.get_future().share();
        MediaToolchain held([found] { return found.get(); });
        AIVideoEngine::replaceForTests(&held, std::chrono::seconds(30));
        // Ends the lookup after 300 ms with no engine found. Had the replacement waited for it,
        // the refusal would be the one about missing ffmpeg, so the message checked below proves
        // that it did not wait. The callback refers to the local promise, so the block must keep
        // turning events until the lookup is over.
        QTimer::singleShot(300, [&release] { release.set_value(FFmpegRuntime::Missing{}); });
        const auto early = replaced("photo.png", picture, project, workspace, context);
        // Takes the controlled toolchain out again. The loop that follows also checks that a
        // lookup was started, because isResolving alone would be false before the start as well as
        // after the end.
        AIVideoEngine::replaceForTests(nullptr);
        while (held.resolutionsStarted() == 0 || held.isResolving()) tavlen::testing::turnEvents(5);
        ASSERT_TRUE(std::holds_alternative<AIToolError>(early));
        const AIToolError& refusal = std::get<AIToolError>(early);
        EXPECT_EQ(refusal.message(), "The video engine is starting; retry the image replacement shortly. Nothing was applied.");
        EXPECT_EQ(*refusal.details->stringMember("reason"), "video_engine_starting");
        EXPECT_EQ((*refusal.details)["retryable"]->boolValue(), true);
        // The delay is in milliseconds and is given because this refusal can be retried.
        EXPECT_EQ((*refusal.details)["retry_after_ms"]->intValue(), 500);
        // A lookup that ended without any ffmpeg is not "starting": the AI is told it is missing,
        // not asked to retry for an engine that never comes.
        AIVideoEngine::replaceForTests(&held, std::chrono::seconds(30));
        // The same toolchain has now finished its lookup without a runtime, so only the state of
        // the engine differs from the call above.
        const auto missing = replaced("photo.png", picture, project, workspace, context);
        AIVideoEngine::replaceForTests(nullptr);
        ASSERT_TRUE(std::holds_alternative<AIToolError>(missing));
        EXPECT_EQ(std::get<AIToolError>(missing).message(),
                  "Orvik's video engine (ffmpeg) is not available. ffmpeg was not found. Install it with: sudo apt "
                  "install ffmpeg");
        // No details at all, hence no retry hint for the AI to follow.
        EXPECT_FALSE(std::get<AIToolError>(missing).details);
    }
    // The rest needs a real ffmpeg on the machine running the test.
    MediaToolchain::shared().resolveIfNeeded();
    QElapsedTimer clock;
    clock.start();
    // Events must be processed for the lookup to be seen as finished. The 30 second limit turns a
    // lookup that hangs into a failed assertion.
    while (MediaToolchain::shared().isResolving() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(MediaToolchain::shared().runtime());
    const auto image = std::get<ClipFileReplacement>(replaced("photo.png", picture, project, workspace, context));
    EXPECT_EQ(image.kind, ClipFileReplacement::Kind::image);
    // A still image has no length of its own.
    EXPECT_EQ(image.duration, 0);
    EXPECT_FALSE(image.hasAudio);
    ASSERT_TRUE(image.stillVideo);
    // The still clip is a real movie of the picture's size, as ffprobe reads it.
    const auto still = FileURL::toPath(*image.stillVideo);
    ASSERT_TRUE(still);
    // The "file:" prefix makes ffprobe treat the rest as a path, whatever characters it contains.
    // The csv writer with p=0 leaves out the section name, so just the two numbers are printed.
    const auto probe = mediatest::runTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                           "stream=width,height", "-of", "csv=p=0", "file:" + still->string()});
    // Cuts the trailing newline: in "192,108\n" the last other character is at index 6, so 7
    // characters are kept. With empty output, npos + 1 wraps to 0 and the comparison fails
    // cleanly.
    EXPECT_EQ(probe.out.substr(0, probe.out.find_last_not_of("\n") + 1), "192,108");
    ASSERT_TRUE(image.info);
    EXPECT_EQ(image.info->displaySize.width, 192);
    fs::remove_all(folder);
    fs::remove_all(outside);
}

}  // namespace
}  // namespace tavlen
