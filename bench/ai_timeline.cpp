// links: TavlenAI MCPKit
// The AI timeline tools against their floors. get_timeline of a 5,000-clip project: the
// application's own summary and JSON writing in process, beside the same answer carried through
// the real orvik-mcp from a stand-in application (the bridge's cost, per byte of answer). And
// add_clips of 200 items through the helper to the real application (offscreen, temporary XDG
// folders), beside 200 in-process probes of the same files (what reading them costs at least).
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/timeline/AITimelineSummary.h"
#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "bench/HelperPipe.h"
#include "bench/LaneTimeline.h"
#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPBridge.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::HelperPipe;
using bench::median;
using mcpkit::JSONValue;
namespace Bridge = mcpkit::MCPBridge;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The clips share forty source names: clips 0, 40 and 80 all point at take-0.mp4, so 5,000 clips
// refer to 40 files.
tavlen::TimelineState bigTimeline(int clips) {
    return bench::laneTimeline(clips, [](tavlen::EditClip& c, int i) {
        c.sourceURL = "file:///media/footage/take-" + std::to_string(i % 40) + ".mp4";
        c.info = tavlen::MediaInfo{};
        c.info.edit().displaySize = {1920, 1080};
        c.info.edit().hasAudio = true;
        c.info.edit().duration = 30;
        if (c.isAudioOnly) c.volume = 0.5;
    });
}

// Both sides are timed by hand inside a single iteration, twenty rounds each, and the medians keep
// one slow round from deciding the result.
void BM_GetTimeline5000(benchmark::State& state) {
    // A write to a helper or socket that has closed then fails with an error instead of ending the
    // whole benchmark process.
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
        const auto app = bench::standInApp(socket, Bridge::textResult(text, false));
        HelperPipe helper(socket);
        double seconds = 0;
        helper.call("get_timeline", JSONValue::object({}), seconds);  // the first connection is not counted
        for (int i = 0; i < rounds; ++i) {
            // The call hands back its duration through `seconds`, which is overwritten each time
            // and so must be stored before the next call.
            benchmark::DoNotOptimize(helper.call("get_timeline", JSONValue::object({}), seconds));
            bridge.push_back(seconds);
        }
        const double ownMedian = median(own), bridgeMedian = median(bridge);
        // With UseManualTime the library reports only what is set here, so the reported time is
        // the sum of the two medians, not the length of the forty rounds.
        state.SetIterationTime(ownMedian + bridgeMedian);
        state.counters["answer_bytes"] = static_cast<double>(text.size());
        state.counters["own_json_ms"] = ownMedian * 1e3;
        state.counters["through_helper_ms"] = bridgeMedian * 1e3;
        // Seconds to nanoseconds, then per byte: a median of 10 ms for an answer of 2,000,000
        // bytes gives 5 ns per byte.
        state.counters["bridge_ns_per_byte"] = bridgeMedian * 1e9 / static_cast<double>(text.size());
        state.counters["helper_over_own"] = bridgeMedian / ownMedian;
    }
}
BENCHMARK(BM_GetTimeline5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AddClips200(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    bench::BenchApp app("orvik-add-clips-bench");
    if (app.folder().empty()) return state.SkipWithError("mkdtemp failed");
    // The takes are written into the media folder before the application starts and opens it. The
    // list must not be empty, since its size is the divisor when items and probes pick their
    // files.
    const std::vector<fs::path> files = bench::makeTakes(app.media(), 4, 2);
    if (!app.launch()) return state.SkipWithError("orvik did not open its bridge socket");
    HelperPipe helper(app.socket());
    double seconds = 0;
    helper.call("open_folder", JSONValue::object({{"path", app.media()}}), seconds);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // start-up work (the media tool probes) ends first
    JSONValue::Array items;
    // The items walk through the files in turn and start again at the end: with four files, item 5
    // names the second one. Only the file name is sent, as the folder was already given to
    // open_folder.
    for (int i = 0; i < 200; ++i)
        items.push_back(JSONValue::object({{"file", files[static_cast<std::size_t>(i) % files.size()].filename().string()}}));
    for (auto _ : state) {
        // The time of this call lands in `seconds` too, but add_clips overwrites it, so making the
        // project is not counted.
        helper.call("new_project", JSONValue::object({{"name", "Bench"}}), seconds);
        const std::string answer = helper.call("add_clips", JSONValue::object({{"clips", JSONValue(items)}}), seconds);
        if (answer.find("\"isError\":true") != std::string::npos) state.SkipWithError(answer.substr(0, 300).c_str());
        const auto start = Clock::now();
        // The probes follow the same file order as the items, repeats included, so both sides
        // cover the same 200 entries. They run one after another in this process.
        for (int i = 0; i < 200; ++i)
            benchmark::DoNotOptimize(tavlen::MediaProbe::probe(files[static_cast<std::size_t>(i) % files.size()],
                                                               fs::path("/usr/bin/ffmpeg")));
        const double probes = std::chrono::duration<double>(Clock::now() - start).count();
        // Only the add_clips call counts as the iteration's time. The probes appear in the
        // counters alone: 3 s against 2 s of probes gives a ratio of 1.5.
        state.SetIterationTime(seconds);
        state.counters["add_clips_ms"] = seconds * 1e3;
        state.counters["probes_ms"] = probes * 1e3;
        state.counters["add_clips_over_probes"] = seconds / probes;
    }
}
BENCHMARK(BM_AddClips200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
