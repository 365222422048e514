/*
 * Turns the values gathered in a smoke run into one JSON text and writes it to a file. perfRecord
 * merges counters, change counts and stalls into a flat record; text later puts such records
 * beside the log, times, states and stalls, using SmokeText::rounded for durations and clockText
 * for the moment a stall began.
 */
#include "Tavlen/dev/smoke/SmokeReport.h"

#include "platform/system/AtomicFile.h"
#include "platform/text/DecimalText.h"

#include <array>
#include <cmath>
#include <ctime>

namespace tavlen {

namespace SmokeText {

// NaN and infinities give 0. The bounds lie just inside the 64-bit range, because casting a double
// beyond that range is undefined; 2.5 gives 3 and -2.5 gives -3.
std::int64_t rounded(double value) {
    if (!std::isfinite(value)) return 0;
    const double r = std::round(value);  // half away from zero
    if (r >= 9.2e18) return INT64_MAX;
    if (r <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(r);
}

std::string number(double value) { return platform::text::decimalWithFraction(value); }

// For example 1.23456 becomes 1234.56, then 1235, then 1.235.
double thousandth(double value) {
    if (!std::isfinite(value)) return 0;
    return std::round(value * 1000.0) / 1000.0;
}

// Items are joined as they stand, without escaping, as the result is meant for log lines and
// messages and not for a JSON reader.
std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += "\"" + items[i] + "\"";
    }
    return out + "]";
}

}  // namespace SmokeText

std::string SmokeReport::clockText(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    // localtime_r fills this local struct, whereas localtime would use one shared by the whole
    // process.
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return buffer.data();
}

std::string SmokeReport::text() const {
    using Json = nlohmann::json;  // std::map underneath: keys come out sorted
    Json out = Json::object();
    out["log"] = log;
    Json perfJson = Json::object();
    for (const auto& [name, record] : perf) perfJson[name] = record;
    out["perf"] = perfJson;
    Json cpu = Json::object(), wall = Json::object();
    for (const auto& [name, ms] : cpuMs) cpu[name] = SmokeText::rounded(ms);
    for (const auto& [name, ms] : wallMs) wall[name] = SmokeText::rounded(ms);
    out["cpuMs"] = cpu;
    out["wallMs"] = wall;
    Json states = Json::object();
    for (const auto& [name, record] : state) states[name] = record;
    out["state"] = states;
    out["audioEngine"] = {{"enabled", true}, {"underrunFrames", underrunFrames}, {"videoDriftCorrections", videoDriftCorrections}};
    out["optimizedMedia"] = {{"mode", optimizedMode}, {"pending", optimizedPending}};
    Json stallList = Json::array();
    for (const SmokeStall& s : stalls) {
        // Only the first 12 entries are kept; a stack of 5 is copied whole, since the end is the
        // smaller of size and 12.
        std::vector<std::string> stack(s.stack.begin(), s.stack.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(s.stack.size(), 12)));
        stallList.push_back({{"at", clockText(s.startedAt)}, {"ms", SmokeText::rounded(s.seconds * 1000)},
                             {"context", s.context}, {"stack", stack}});
    }
    out["stalls"] = stallList;
    // The "error" key exists only for a run that failed, so its presence alone tells the two
    // apart.
    if (error) out["error"] = *error;
    // Texts that are not UTF-8 (a stack symbol, say) are replaced rather than failing the report.
    return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

void SmokeReport::write(const std::filesystem::path& file) const { platform::AtomicFile::write(file, text()); }

SmokeReport::PerfRecord SmokeReport::perfRecord(const std::map<std::string, std::int64_t>& counters,
                                                const std::map<std::string, std::int64_t>& projectChanges,
                                                const std::vector<SmokeStall>& stalls,
                                                std::chrono::system_clock::time_point baseline) {
    // The order decides who wins a shared name: counters go in first, then the change counts, and
    // the two stall values last.
    PerfRecord record = counters;
    for (const auto& [name, count] : projectChanges) record["event:project.changed." + name] = count;
    std::int64_t count = 0, maxMs = 0;
    for (const SmokeStall& s : stalls) {
        // A stall that began before the baseline is left out even if it lasted beyond it.
        if (s.startedAt < baseline) continue;
        ++count;
        maxMs = std::max(maxMs, SmokeText::rounded(s.seconds * 1000));
    }
    // Both stall keys are written even without stalls, as 0 and 0. Stalls of 0.25 s and 0.4 s give
    // 2 and 400.
    record["stall:count"] = count;
    record["stall:maxMs"] = maxMs;
    return record;
}

// With the prefix "perf" and 2 records so far the name is "perf3"; counting starts at 1.
std::string SmokeReport::defaultName(const std::string& prefix, std::size_t recordsSoFar) {
    return prefix + std::to_string(recordsSoFar + 1);
}

}  // namespace tavlen
