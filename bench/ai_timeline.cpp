// links: TavlenAI MCPKit
// The AI timeline tools against their floors. get_timeline of a 5,000-clip project: the
// application's own summary and JSON writing in process, beside the same answer carried through
// the real orvik-mcp from a stand-in application (the bridge's cost, per byte of answer). And
// add_clips of 200 items through the helper to the real application (offscreen, temporary XDG
// folders), beside 200 in-process probes of the same files (what reading them costs at least).
#include "Tavlen/ai/AIShortIDs.h"
#include "Tavlen/ai/timeline/AITimelineSummary.h"
#include "Tavlen/media/MediaProbe.h"
#include "bench/HelperPipe.h"
#include "bench/MediaBenchFiles.h"
#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPBridge.h"
#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/MCPUnixSocket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::HelperPipe;
using bench::helperPath;
using bench::median;
using bench::spawn;
using mcpkit::JSONValue;
namespace Bridge = mcpkit::MCPBridge;
namespace Socket = mcpkit::MCPUnixSocket;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Answers every tool call with `result`, one request per connection, as the application does.
class StandIn {
public:
    StandIn(const std::string& path, JSONValue result) : path_(path), listening_(Socket::listen(path)) {
        thread_ = std::thread([this, result = std::move(result)] {
            while (!stopping_) {
                const auto fd = Socket::accept(listening_);
                if (!fd) continue;
                const auto line = Socket::readLine(*fd, Bridge::maximumLineBytes);
                if (const auto request = line ? Bridge::Request::decode(*line) : std::nullopt)
                    Socket::writeLine(*fd, Bridge::Response(request->id, result, std::nullopt, std::nullopt,
                                                            mcpkit::MCPCatalogSync::fingerprint())
                                               .encoded());
                ::close(*fd);
            }
        });
    }
    ~StandIn() {
        stopping_ = true;
        ::shutdown(listening_, SHUT_RDWR);
        thread_.join();
        ::close(listening_);
        ::unlink(path_.c_str());
    }

private:
    std::string path_;
    int listening_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

tavlen::TimelineState bigTimeline(int clips) {
    using namespace tavlen;
    TimelineState state;
    EditLane overlay, audio;
    for (int i = 0; i < clips; ++i) {
        EditClip c;
        c.sourceURL = "file:///media/footage/take-" + std::to_string(i % 40) + ".mp4";
        c.sourceStart = 0.5;
        c.sourceDuration = 2;
        c.timelineStart = 2.0 * (i / 3);
        c.info = MediaInfo{};
        c.info.edit().displaySize = {1920, 1080};
        c.info.edit().hasAudio = true;
        c.info.edit().duration = 30;
        if (i % 3 == 0) state.mainClips.push_back(c);
        else if (i % 3 == 1) overlay.clips.push_back(c);
        else {
            c.isAudioOnly = true;
            c.volume = 0.5;
            audio.clips.push_back(c);
        }
    }
    state.overlayTracks = {overlay};
    state.audioTracks = {audio};
    return state;
}

void BM_GetTimeline5000(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    const tavlen::TimelineState timeline = bigTimeline(5000);
    const tavlen::AITimelineSummary::Context context{tavlen::AIShortIDs(timeline), std::nullopt, 0, {}, 1920, 1080, "Big.orvik"};
    constexpr int rounds = 20;
    std::string text;
    const std::string socket = "/tmp/orvik-bench-timeline-" + std::to_string(::getpid()) + ".sock";
    for (auto _ : state) {
        std::vector<double> own, bridge;
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            text = tavlen::AITimelineSummary::timelineJSON(timeline, context).encodedString();
            own.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        StandIn app(socket, Bridge::textResult(text, false));
        HelperPipe helper(socket);
        double seconds = 0;
        helper.call("get_timeline", JSONValue::object({}), seconds);  // the first connection is not counted
        for (int i = 0; i < rounds; ++i) {
            benchmark::DoNotOptimize(helper.call("get_timeline", JSONValue::object({}), seconds));
            bridge.push_back(seconds);
        }
        const double ownMedian = median(own), bridgeMedian = median(bridge);
        state.SetIterationTime(ownMedian + bridgeMedian);
        state.counters["answer_bytes"] = static_cast<double>(text.size());
        state.counters["own_json_ms"] = ownMedian * 1e3;
        state.counters["through_helper_ms"] = bridgeMedian * 1e3;
        state.counters["bridge_ns_per_byte"] = bridgeMedian * 1e9 / static_cast<double>(text.size());
        state.counters["helper_over_own"] = bridgeMedian / ownMedian;
    }
}
BENCHMARK(BM_GetTimeline5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AddClips200(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/orvik-add-clips-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return state.SkipWithError("mkdtemp failed");
    const std::string folder = pattern;
    for (const char* name : {"run", "config", "data", "state", "cache", "media"}) fs::create_directories(folder + "/" + name);
    fs::permissions(folder + "/run", fs::perms::owner_all);
    std::vector<fs::path> files;
    for (int i = 0; i < 4; ++i) {
        const fs::path file = fs::path(folder) / "media" / ("take-" + std::to_string(i) + ".mp4");
        bench::runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=2", "-f",
                           "lavfi", "-i", "sine=duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                           "-shortest", file.string()});
        files.push_back(file);
    }
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : folder;
    const pid_t pid = spawn((fs::path(helperPath()).parent_path() / "orvik").string(),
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
        std::this_thread::sleep_for(std::chrono::seconds(3));  // start-up work (the media tool probes) ends first
        JSONValue::Array items;
        for (int i = 0; i < 200; ++i)
            items.push_back(JSONValue::object({{"file", files[static_cast<std::size_t>(i) % files.size()].filename().string()}}));
        for (auto _ : state) {
            helper.call("new_project", JSONValue::object({{"name", "Bench"}}), seconds);
            const std::string answer = helper.call("add_clips", JSONValue::object({{"clips", JSONValue(items)}}), seconds);
            if (answer.find("\"isError\":true") != std::string::npos) state.SkipWithError(answer.substr(0, 300).c_str());
            const auto start = Clock::now();
            for (int i = 0; i < 200; ++i)
                benchmark::DoNotOptimize(tavlen::MediaProbe::probe(files[static_cast<std::size_t>(i) % files.size()],
                                                                   fs::path("/usr/bin/ffmpeg")));
            const double probes = std::chrono::duration<double>(Clock::now() - start).count();
            state.SetIterationTime(seconds);
            state.counters["add_clips_ms"] = seconds * 1e3;
            state.counters["probes_ms"] = probes * 1e3;
            state.counters["add_clips_over_probes"] = seconds / probes;
        }
    }
    end();
}
BENCHMARK(BM_AddClips200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
