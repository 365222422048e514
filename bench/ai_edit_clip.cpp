// links: TavlenAI MCPKit TavlenProjectFile
// edit_clip on a 5,000-clip project (1,667 main-track clips, 1,667 on an overlay lane, 1,666
// on an audio lane) through the real orvik-mcp to the real application (offscreen, temporary
// XDG folders), call for call in turn with get_status through the same helper: the bridge's
// round trip is the reference, so "edit_over_status" is what planning, applying, committing one
// undo step and answering a clip change costs on top of carrying a call at all.
#include "Tavlen/editor/project/VideoEditProjectIO.h"
#include "bench/HelperPipe.h"
#include "bench/MediaBenchFiles.h"
#include "core/media/FileURL.h"
#include "mcp-kit/MCPBridge.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

using bench::HelperPipe;
using bench::median;
using mcpkit::JSONValue;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace Bridge = mcpkit::MCPBridge;

void BM_EditClip5000(benchmark::State& state) {
    using namespace tavlen;
    std::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/orvik-edit-clip-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return state.SkipWithError("mkdtemp failed");
    const std::string folder = pattern;
    for (const char* name : {"run", "config", "data", "state", "cache", "media"}) fs::create_directories(folder + "/" + name);
    fs::permissions(folder + "/run", fs::perms::owner_all);
    std::vector<std::string> urls;
    for (int i = 0; i < 4; ++i) {
        const fs::path file = fs::path(folder) / "media" / ("take-" + std::to_string(i) + ".mp4");
        bench::runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=4", "-f",
                           "lavfi", "-i", "sine=duration=4", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                           "-shortest", file.string()});
        urls.push_back(FileURL::fromPath(file));
    }
    TimelineState timeline;
    EditLane overlay, audio;
    for (int i = 0; i < 5000; ++i) {
        EditClip c;
        c.sourceURL = urls[static_cast<std::size_t>(i) % urls.size()];
        c.sourceStart = 0.5;
        c.sourceDuration = 2;
        c.timelineStart = 2.0 * (i / 3);
        if (i % 3 == 0) {
            timeline.mainClips.push_back(c);
        } else if (i % 3 == 1) {
            overlay.clips.push_back(c);
        } else {
            c.isAudioOnly = true;
            audio.clips.push_back(c);
        }
    }
    timeline.overlayTracks = {overlay};
    timeline.audioTracks = {audio};
    const fs::path project = fs::path(folder) / "media" / "Big.orvik";
    VideoEditProjectIO::save(timeline, project, {}, {});
    const std::string clipID = timeline.mainClips[timeline.mainClips.size() / 2].id.toString();

    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : folder;
    const pid_t pid = bench::spawn((fs::path(bench::helperPath()).parent_path() / "orvik").string(),
                                   {"PATH=/usr/bin:/bin", "HOME=" + home, "QT_QPA_PLATFORM=offscreen", "TAVLEN_STALL_LOG=0",
                                    "XDG_RUNTIME_DIR=" + folder + "/run", "XDG_CONFIG_HOME=" + folder + "/config",
                                    "XDG_DATA_HOME=" + folder + "/data", "XDG_STATE_HOME=" + folder + "/state",
                                    "XDG_CACHE_HOME=" + folder + "/cache"},
                                   nullptr);
    ::setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);
    const std::string socket = Bridge::socketPath("com.tavlen.Tavlen", Bridge::realHomeDirectory());
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!fs::exists(socket) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto end = [&] {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        fs::remove_all(folder);
    };
    if (!fs::exists(socket)) {
        state.SkipWithError("orvik did not open its bridge socket");
        return end();
    }
    {
        HelperPipe helper(socket);
        double seconds = 0;
        helper.call("open_folder", JSONValue::object({{"path", folder + "/media"}}), seconds);
        const std::string opened = helper.call("open_project", JSONValue::object({{"path", project.string()}}), seconds);
        if (opened.find("\"isError\":true") != std::string::npos) {
            state.SkipWithError(opened.substr(0, 300).c_str());
            return end();
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));  // the media probes of the opened project end first
        constexpr int rounds = 20;
        for (auto _ : state) {
            std::vector<double> edits, statuses;
            for (int i = 0; i < rounds; ++i) {
                helper.call("get_status", JSONValue::object({}), seconds);
                statuses.push_back(seconds);
                // Every call really changes the clip; the gain needs the clip's media facts (probed once).
                const double gain = i % 2 == 0 ? -3.0 : -6.0;
                const std::string answer = helper.call(
                    "edit_clip", JSONValue::object({{"clip_id", clipID}, {"volume_db", gain}, {"start", 10000.0 + 10 * i}}), seconds);
                if (answer.find("\"isError\":true") != std::string::npos) {
                    state.SkipWithError(answer.substr(0, 300).c_str());
                    break;
                }
                edits.push_back(seconds);
            }
            if (edits.empty()) break;
            const double edit = median(edits), status = median(statuses);
            state.SetIterationTime(edit);
            state.counters["edit_clip_ms"] = edit * 1e3;
            state.counters["get_status_ms"] = status * 1e3;
            state.counters["edit_over_status"] = edit / status;
        }
    }
    end();
}
BENCHMARK(BM_EditClip5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
