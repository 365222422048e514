// The export and batch tools through the official MCP SDK client and a real orvik-mcp, against a
// bridge wired as the application wires it, on a project whose timeline the test builds. The
// client script judges the files with ffprobe and ffmpeg; this side judges who may follow a job.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/ai/AIBridgeHomeTest.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/ai/router/AIVideoEngine.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <future>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

using mcpkit::JSONValue;

class AIExportBridge : public testing::AIBridgeHomeTest {
protected:
    void SetUp() override {
        testing::eventLoop();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        makeHome("orvik-ex");
        work = root / "work";
        fs::create_directories(home / "Downloads");
        fs::create_directories(work);
        startBridge();
        // The tools need the ffmpeg lookup to have ended.
        MediaToolchain::shared().resolveIfNeeded();
        QElapsedTimer clock;
        clock.start();
        while (MediaToolchain::shared().isResolving() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    static fs::path movie() {
        return mediatest::cachedMedia("ai-export-1080p.mp4",
                                      {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=2", "-f", "lavfi", "-i",
                                       "sine=f=440:d=2:sample_rate=48000", "-c:v", "libx264", "-preset", "ultrafast",
                                       "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    }
    // Two seconds of the movie twice on V1.
    void buildTimeline() {
        TimelineState state;
        state.frameRate = ProjectFrameRate::fps30;
        std::vector<EditClip> clips;
        for (int i = 0; i < 2; ++i) {
            EditClip clip;
            clip.sourceURL = FileURL::fromPath(movie());
            clip.timelineStart = 2.0 * i;
            clip.sourceDuration = 2;
            MediaInfo info;
            info.duration = 2;
            info.displaySize = {1920, 1080};
            info.frameRate = 30;
            info.hasAudio = true;
            info.audioCodec = "aac";
            info.videoCodec = "h264";
            clip.info = info;
            clips.push_back(std::move(clip));
        }
        state.mainClips = clips;
        registry.primary().commit(std::move(state));
    }

    // Runs a client script to its end while the main thread serves the bridge; its exit status
    // and what it printed.
    static std::pair<int, std::string> runScript(const std::string& command) {
        auto run = std::async(std::launch::async, [&] {
            std::string out;
            FILE* pipe = ::popen(("timeout 600 " + command).c_str(), "r");
            if (!pipe) return std::make_pair(-1, out);
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
            return std::make_pair(::pclose(pipe), out);
        });
        while (run.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return run.get();
    }

    JSONValue call(const std::string& tool, JSONValue arguments, const std::string& session) {
        return AIBridgeHomeTest::call(tool, std::move(arguments), "claude-code", session);
    }

    fs::path work;
};

TEST_F(AIExportBridge, SDKClientExportsCompressesBurnsAndConverts) {
    const fs::path client = fs::path(ORVIK_SOURCE_DIR) / "mcp-helper/tests/client";
    ORVIK_REQUIRE_JUDGE(fs::exists(client / "node_modules/@modelcontextprotocol/sdk"), "the MCP SDK client (scripts/install-deps)");
    ORVIK_REQUIRE_TOOL("node");
    ASSERT_TRUE(MediaToolchain::shared().runtime()) << "ffmpeg was not found";
    // The application writes its answers, ffmpeg arguments and subtitle files under a German
    // locale too, where printf would write "0,5".
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    buildTimeline();
    const fs::path subtitles = work / "lines.srt";
    std::ofstream(subtitles) << "1\n00:00:00,200 --> 00:00:01,500\nBurned in\n";
    const PixelSize canvas = registry.primary().state().canvasSize();
    const std::string command = "node '" + (client / "exports.mjs").string() + "' '" + ORVIK_BINARY_DIR +
                                "/orvik-mcp' '" + work.string() + "' '" + movie().string() + "' '" + subtitles.string() +
                                "' 4 30 " + std::to_string(canvas.height) + " 2>&1";
    const auto [status, output] = runScript(command);
    std::setlocale(LC_ALL, locale.c_str());
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("exports: all checks passed"), std::string::npos) << output;
}

// While the engine is still being looked for, the tools that need it check their arguments,
// wait a moment and answer the one retryable refusal, as the SDK client reads it. The engine
// here is held back for the whole test: its lookup waits for the test to end it.
TEST_F(AIExportBridge, SDKClientMeetsTheOneRefusalOfAStartingEngine) {
    const fs::path client = fs::path(ORVIK_SOURCE_DIR) / "mcp-helper/tests/client";
    ORVIK_REQUIRE_JUDGE(fs::exists(client / "node_modules/@modelcontextprotocol/sdk"), "the MCP SDK client (scripts/install-deps)");
    ORVIK_REQUIRE_TOOL("node");
    fs::copy_file(movie(), work / "clip.mp4");
    mediatest::runTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=64x36", "-frames:v", "1",
                        (work / "still.png").string()},
                       true);
    buildTimeline();
    std::promise<FFmpegRuntime::Lookup> release;
    std::shared_future<FFmpegRuntime::Lookup> found = release.get_future().share();
    MediaToolchain held([found] { return found.get(); });
    AIVideoEngine::replaceForTests(&held, std::chrono::milliseconds(300));
    const auto [status, output] = runScript("node '" + (client / "startingengine.mjs").string() + "' '" +
                                            ORVIK_BINARY_DIR + "/orvik-mcp' '" + work.string() + "' 2>&1");
    AIVideoEngine::replaceForTests(nullptr);
    // The held lookup ends before its toolchain goes.
    release.set_value(FFmpegRuntime::Missing{});
    while (held.resolutionsStarted() > 0 && held.isResolving()) tavlen::testing::turnEvents(5);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("a starting engine: all checks passed"), std::string::npos) << output;
}

TEST_F(AIExportBridge, AnySessionFollowsAJobAndOnlyTheStartingOneCancelsIt) {
    ASSERT_TRUE(MediaToolchain::shared().runtime()) << "ffmpeg was not found";
    buildTimeline();
    call("open_folder", JSONValue::object({{"path", work.string()}}), "A");
    const JSONValue started = call("export_video", JSONValue::object({{"project", "p1"}, {"preset", "quick_review"}}), "A");
    ASSERT_FALSE(testing::isError(started)) << testing::resultText(started);
    const JSONValue answer = JSONValue::decode(testing::resultText(started));
    const std::string id = *answer.stringMember("job_id");
    // Any session may follow a job; only the one that started it may stop it.
    const JSONValue foreign = call("get_job", JSONValue::object({{"job_id", id}}), "B");
    ASSERT_FALSE(testing::isError(foreign)) << testing::resultText(foreign);
    EXPECT_EQ(*JSONValue::decode(testing::resultText(foreign)).stringMember("job_id"), id);
    const JSONValue stop = call("cancel_job", JSONValue::object({{"job_id", id}}), "B");
    EXPECT_EQ(testing::resultText(stop),
              "Not cancelled: " + id + " was started by another AI session, and only that session may cancel it.");
    const JSONValue own = call("cancel_job", JSONValue::object({{"job_id", id}}), "A");
    EXPECT_FALSE(testing::isError(own)) << testing::resultText(own);
    const JSONValue ended = call("get_job", JSONValue::object({{"job_id", id}, {"wait_seconds", 30}}), "A");
    const JSONValue status = JSONValue::decode(testing::resultText(ended));
    EXPECT_NE(*status.stringMember("status"), "running") << testing::resultText(ended);
    if (*status.stringMember("status") == "cancelled") {
        EXPECT_FALSE(fs::exists(*answer.stringMember("path")));
    }
    // A timeline without clips on V1 is refused before anything is reserved.
    registry.primary().commit(TimelineState{});
    const JSONValue empty = call("export_video", JSONValue::object({{"project", "p1"}}), "A");
    EXPECT_EQ(testing::resultText(empty), "V1 is empty. Add clips before exporting.");
}

}  // namespace
}  // namespace tavlen
