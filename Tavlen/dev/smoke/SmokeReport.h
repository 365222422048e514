#pragma once
// What a smoke run leaves for its harness: the report's members, the perf records built from
// the counters, the project's change counts and the main thread's stalls, and the number and
// list texts of the log lines. Plain values; the driver fills them on the main thread.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

// One main-thread stall as the watchdog recorded it.
struct SmokeStall {
    std::chrono::system_clock::time_point startedAt;
    double seconds = 0;
    std::string context;
    std::vector<std::string> stack;
};

struct SmokeReport {
    using PerfRecord = std::map<std::string, std::int64_t>;

    std::vector<std::string> log;
    std::map<std::string, PerfRecord> perf;
    std::map<std::string, double> cpuMs;
    std::map<std::string, double> wallMs;
    std::map<std::string, nlohmann::json> state;
    std::int64_t underrunFrames = 0;
    std::int64_t videoDriftCorrections = 0;
    std::string optimizedMode;  // "original", "optimized", or empty without a project
    std::int64_t optimizedPending = 0;
    std::vector<SmokeStall> stalls;
    std::optional<std::string> error;

    // Every object's keys sorted, pretty printed, UTF-8 as it stands.
    std::string text() const;
    // Written to a temporary name beside `file` and moved into place, so that a harness never
    // reads half a report. Throws platform::FileError.
    void write(const std::filesystem::path& file) const;

    // A perf record: the counters' snapshot, then "event:project.changed.NAME" for every counted
    // property (replacing a counter of that name), then "stall:count" and "stall:maxMs" of the
    // stalls that began at or after `baseline`.
    static PerfRecord perfRecord(const std::map<std::string, std::int64_t>& counters,
                                 const std::map<std::string, std::int64_t>& projectChanges,
                                 const std::vector<SmokeStall>& stalls,
                                 std::chrono::system_clock::time_point baseline);
    // The name an unlabelled perf or state step gets: the prefix and the records so far plus one.
    static std::string defaultName(const std::string& prefix, std::size_t recordsSoFar);
    // "HH:mm:ss.SSS" in local time.
    static std::string clockText(std::chrono::system_clock::time_point t);
};

namespace SmokeText {
// Half away from zero.
std::int64_t rounded(double value);
// The shortest text that reads back as the same double, whole numbers with ".0" (2.0, -1.0).
std::string number(double value);
// Multiplied by 1000, rounded half away from zero, divided by 1000.
double thousandth(double value);
// ["a", "b"]; an empty list is [].
std::string list(const std::vector<std::string>& items);
}  // namespace SmokeText

}  // namespace tavlen
