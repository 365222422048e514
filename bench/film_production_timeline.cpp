// links: TavlenAI MCPKit
// get_timeline of a project holding a 100-shot, 400-cue film production plan, every shot bound to
// a clip of V1, through the real orvik-mcp to the real application (offscreen, temporary XDG
// folders), beside get_timeline of the same timeline without the plan in the same run: what the
// production report (its snapshots, fingerprints and readiness) adds to the answer. Goal: within
// 3x. The first read builds the report (every shot's output binding and snapshot, both seam
// snapshots, every cue's alignment, the readiness); reads of the unchanged project answer the
// report kept with what it read, once the files' identities are read again and still match,
// which is what an agent reading the timeline again and again meets. The first read's time is
// shown beside the ratio.
#include "Tavlen/tests/ai/film/FilmPlanFixtures.h"
#include "bench/HelperPipe.h"
#include "bench/LaneTimeline.h"
#include "core/film/StoredFilmProduction.h"
#include "core/media/FileURL.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/timeline/TimelineState.h"
#include "mcp-kit/JSONValue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::HelperPipe;
using bench::median;
using mcpkit::JSONValue;
namespace fs = std::filesystem;

constexpr std::size_t kShots = 100;
constexpr std::size_t kCues = 400;

// 100 one-second clips of four takes on V1, each bound to its shot; four cues per shot.
tavlen::TimelineState plannedTimeline(const std::vector<fs::path>& takes) {
    tavlen::TimelineState timeline;
    std::vector<tavlen::EditClip> clips;
    for (std::size_t i = 0; i < kShots; ++i) {
        tavlen::EditClip clip;
        clip.sourceURL = tavlen::FileURL::fromPath(takes[i % takes.size()]);
        clip.sourceStart = 0.25 * static_cast<double>(i % 4);
        clip.sourceDuration = 1;
        clip.timelineStart = static_cast<double>(i);
        tavlen::MediaInfo info;
        info.duration = 2;
        info.displaySize = {320, 180};
        info.frameRate = 30;
        info.hasAudio = true;
        clip.info = info;
        clips.push_back(std::move(clip));
    }
    timeline.mainClips = clips;
    tavlen::FilmProductionState plan = filmplan::story(kShots).plan(3);
    for (std::size_t i = 0; i < kShots; ++i) plan.shots[i].outputClipID = clips[i].id;
    for (std::size_t c = 0; c < kCues; ++c) {
        const std::size_t shot = c / (kCues / kShots);
        tavlen::FilmProductionState::SoundCue cue = filmplan::cue("cue-" + std::to_string(c + 1), {shot});
        cue.at = static_cast<double>(shot) + 0.2 * static_cast<double>(c % 4);
        cue.duration = 0.15;
        plan.soundCues.push_back(std::move(cue));
    }
    timeline.production = tavlen::StoredFilmProduction::of(plan);
    return timeline;
}

void BM_GetTimelineWithProductionPlan(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    bench::BenchApp app("orvik-film-timeline-bench");
    if (app.folder().empty()) return state.SkipWithError("mkdtemp failed");
    const std::vector<fs::path> takes = bench::makeTakes(app.media(), 4, 2);
    const tavlen::TimelineState planned = plannedTimeline(takes);
    tavlen::TimelineState bare = planned;
    bare.production.reset();
    const fs::path withPlan = fs::path(app.media()) / "Planned.orvik";
    const fs::path withoutPlan = fs::path(app.media()) / "Bare.orvik";
    tavlen::VideoEditProjectIO::save(planned, withPlan, {}, {});
    tavlen::VideoEditProjectIO::save(bare, withoutPlan, {}, {});
    if (!app.launch()) return state.SkipWithError("orvik did not open its bridge socket");
    HelperPipe helper(app.socket());
    double seconds = 0;
    helper.call("open_folder", JSONValue::object({{"path", app.media()}}), seconds);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // start-up work (the media tool probes) ends first

    // One project of each, opened side by side; each call names its project.
    auto open = [&](const fs::path& file) -> std::string {
        const std::string answer = helper.call("open_project", JSONValue::object({{"path", file.string()}}), seconds);
        const std::string key = "\\\"project\\\":\\\"";
        const auto at = answer.find(key);
        if (at == std::string::npos) return {};
        const auto from = at + key.size();
        return answer.substr(from, answer.find("\\\"", from) - from);
    };
    const std::string plannedID = open(withPlan);
    const std::string bareID = open(withoutPlan);
    if (plannedID.empty() || bareID.empty()) return state.SkipWithError("open_project gave no project id");
    const JSONValue plannedCall = JSONValue::object({{"project", plannedID}});
    const JSONValue bareCall = JSONValue::object({{"project", bareID}});
    // A project still settles just after it opens (its media are probed), and a report whose
    // capture went stale meanwhile is refused "read it again": read it again, as an agent would.
    std::string answer = helper.call("get_timeline", plannedCall, seconds);
    for (int retry = 0; retry < 8 && answer.find("expected_snapshots") == std::string::npos; ++retry) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        answer = helper.call("get_timeline", plannedCall, seconds);
    }
    if (answer.find("expected_snapshots") == std::string::npos)
        return state.SkipWithError(("no production report: " + answer.substr(0, 300)).c_str());
    const double firstReport = seconds;
    // Background work of a freshly opened project (its media probed, optimized copies made) still
    // changes the answer for a while on a busy machine: measured are reads of a settled project,
    // whose answer is the same twice in a row (the JSON-RPC id aside).
    const auto resultPart = [](const std::string& line) { return line.substr(std::min(line.find("\"result\""), line.size())); };
    int settleReads = 0;
    for (std::string next; settleReads < 60; ++settleReads) {
        next = helper.call("get_timeline", plannedCall, seconds);
        if (resultPart(next) == resultPart(answer)) break;
        answer = std::move(next);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    helper.call("get_timeline", bareCall, seconds);

    // BENCH_ROUNDS sets how many pairs are read (10), e.g. to profile a long run.
    const char* asked = std::getenv("BENCH_ROUNDS");
    const int rounds = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 10;
    std::string bareAnswer;
    for (auto _ : state) {
        std::vector<double> withReport, without;
        for (int i = 0; i < rounds; ++i) {
            answer = helper.call("get_timeline", plannedCall, seconds);
            withReport.push_back(seconds);
            bareAnswer = helper.call("get_timeline", bareCall, seconds);
            without.push_back(seconds);
        }
        const double planMedian = median(withReport), bareMedian = median(without);
        state.SetIterationTime(planMedian);
        state.counters["answer_bytes"] = static_cast<double>(answer.size());
        state.counters["bare_answer_bytes"] = static_cast<double>(bareAnswer.size());
        state.counters["with_plan_ms"] = planMedian * 1e3;
        state.counters["without_plan_ms"] = bareMedian * 1e3;
        state.counters["with_over_without"] = planMedian / bareMedian;
        state.counters["first_report_ms"] = firstReport * 1e3;
        state.counters["settle_reads"] = settleReads;
    }
}
BENCHMARK(BM_GetTimelineWithProductionPlan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
