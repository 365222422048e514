#pragma once
// The preview benchmark's numbers and texts: the request read from the environment, the result
// tables a measured phase fills, the printed forms its failures quote, and the result and error
// files. Qt-free and without a project, so every rule here is tested as a table.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
class Uuid;
}

namespace tavlen {

enum class PreviewBenchScenario { basic, busy };

namespace PreviewBench {

// Every failure of the benchmark: its text is what the error file says.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    std::string description() const { return what(); }
};

using Snapshot = std::map<std::string, std::int64_t>;

const char* rawName(PreviewBenchScenario s);
// Exact and case-sensitive: "Basic" is no scenario.
std::optional<PreviewBenchScenario> scenarioNamed(const std::string& text);

// What the environment asks for. `out` empty: no benchmark. `badRequest`: the message of the
// status-2 ending (no media folder, or no scenario of that name).
struct Request {
    std::filesystem::path out;
    std::filesystem::path media;
    PreviewBenchScenario scenario = PreviewBenchScenario::basic;
    std::optional<std::string> badRequest;
};
std::optional<Request> readRequest(const std::function<const char*(const char*)>& env,
                                   const std::filesystem::path& currentFolder);

inline constexpr const char* kBadRequest = "缺 TAVLEN_BENCH_MEDIA，或 TAVLEN_BENCH_SCENARIO 不是 basic / busy";
inline constexpr const char* kDeadline = "超时：240 秒还没跑完";
inline constexpr int kDeadlineSeconds = 240;

struct Measurement {
    Snapshot snapshot;
    int retries = 0;
    double cpuMs = 0;
    double wallMs = 0;
};

struct Tables {
    std::map<std::string, std::int64_t> gated;
    std::map<std::string, double> report;
    std::map<std::string, Snapshot> breakdown;
};

// The sum of a snapshot's counts of one view kind ("body", "update", "canvas").
std::int64_t viewTotal(const Snapshot& snapshot, const std::string& kind);
// Halves away from zero.
std::int64_t roundedWhole(double value);
// A phase measured under `label` ("basic.idle"): its view totals into `gated`, its times (and
// retries when there were any) into `report`, its snapshot into `breakdown`.
void record(const Measurement& m, const std::string& label, Tables& tables);
// The edits and playback phases: their view totals go to the report, not to the gates.
void recordUngated(const Measurement& m, const std::string& label, Tables& tables);
// The edits phase's four gated events, 0 where the snapshot lacks one.
void recordEditEvents(const Snapshot& snapshot, const std::string& scenario, Tables& tables);

struct VideoStatistics {
    std::int64_t compositionTracks = 0;
    std::int64_t layerFrames = 0;
    std::int64_t megapixelFrames = 0;
    std::int64_t lookFrames = 0;
};
void recordVideo(const VideoStatistics& v, const std::string& scenario, Tables& tables);

// The playing phase as a user saw it: the pictures the preview painted, the frames of the grid
// it left unpainted, where the playing started, the timeline seconds played and the wall seconds
// from play to pause. The result file's keys are fixed, so these go to standard error instead,
// as one line: kPlaybackMarker, a space and compact JSON (with the scenario), which the harness
// script picks out of the application's log.
struct PlaybackFigures {
    std::int64_t framesShown = 0;
    std::int64_t framesDropped = 0;
    double fromSeconds = 0;
    double playedSeconds = 0;
    double playingSeconds = 0;
};
inline constexpr const char* kPlaybackMarker = "orvik.previewBench.playback";
// The line, ending in a newline; seconds to the millisecond, and the pace (timeline seconds per
// wall second, 0 when no wall time went by) beside them.
std::string playbackLine(const std::string& scenario, const PlaybackFigures& figures);

// The failure texts' printed forms: ["key": n, …] ("[:]" when empty) and [ID, …].
std::string printed(const Snapshot& snapshot);
std::string printed(const std::set<platform::Uuid>& ids);
// The note of an interrupted attempt (counted from 0) and the failure after the third.
std::string interruptedNote(int attempt, std::int64_t interruptions);
std::string interruptedFailure(const std::string& label, const std::vector<std::string>& notes);

// The process's peak resident size (VmHWM of /proc/self/status) in megabytes with one
// decimal; -1 when it cannot be read. Linux has no physical-footprint figure; the high-water
// mark of the resident set is what GNU time reports as the maximum resident size.
double peakMemoryMB();
double peakMemoryMB(const std::string& procStatus);
// User plus system CPU time of the process, in milliseconds.
double cpuTimeMilliseconds();

// The result document: keys sorted at every level; integers stay integers.
nlohmann::json resultDocument(PreviewBenchScenario s, const Tables& tables, double peakMB);
std::string errorDocument(const std::string& message);
// Pretty-printed, written to a temporary name beside `path` and moved into place, so a harness
// never reads half a file. Throws what the write throws.
void writeDocument(const std::filesystem::path& path, const std::string& text);

}  // namespace PreviewBench

}  // namespace tavlen
