// links: TavlenAI MCPKit TavlenProjectFile
// edit_clip on a 5,000-clip project (1,667 main-track clips, 1,667 on an overlay lane, 1,666
// on an audio lane) through the real orvik-mcp to the real application (offscreen, temporary
// XDG folders), call for call in turn with get_status through the same helper: the bridge's
// round trip is the reference, so "edit_over_status" is what planning, applying, committing one
// undo step and answering a clip change costs on top of carrying a call at all.
#include "model/project/VideoEditProjectIO.h"
#include "bench/HelperPipe.h"
#include "bench/LaneTimeline.h"
#include "core/media/FileURL.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <thread>

namespace {

using bench::HelperPipe;
using bench::median;
using mcpkit::JSONValue;
namespace fs = std::filesystem;

void BM_EditClip5000(benchmark::State& state) {
    using namespace tavlen;
    std::signal(SIGPIPE, SIG_IGN);
    bench::BenchApp app("orvik-edit-clip-bench");
    if (app.folder().empty()) return state.SkipWithError("mkdtemp failed");
    std::vector<std::string> urls;
    for (const auto& file : bench::makeTakes(app.media(), 4, 4)) urls.push_back(FileURL::fromPath(file));
    const TimelineState timeline =
        bench::laneTimeline(5000, [&](EditClip& c, int i) { c.sourceURL = urls[static_cast<std::size_t>(i) % urls.size()]; });
    const fs::path project = fs::path(app.media()) / "Big.orvik";
    VideoEditProjectIO::save(timeline, project, {}, {});
    const std::string clipID = timeline.mainClips[timeline.mainClips.size() / 2].id.toString();

    if (!app.launch()) return state.SkipWithError("orvik did not open its bridge socket");
    HelperPipe helper(app.socket());
    double seconds = 0;
    helper.call("open_folder", JSONValue::object({{"path", app.media()}}), seconds);
    const std::string opened = helper.call("open_project", JSONValue::object({{"path", project.string()}}), seconds);
    if (opened.find("\"isError\":true") != std::string::npos) return state.SkipWithError(opened.substr(0, 300).c_str());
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
BENCHMARK(BM_EditClip5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
