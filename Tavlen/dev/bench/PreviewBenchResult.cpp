/*
 * Turns the environment into a benchmark request, and measured numbers into the tables, lines and
 * JSON that the benchmark reports. Each phase's measurement is folded into a shared Tables: view
 * counts go to the gated or the report table, times to the report, and the raw snapshot to the
 * breakdown. resultDocument then sets these tables beside the peak memory. The functions keep no
 * state between calls, so the caller owns the Tables and decides the order of the phases. A figure
 * that cannot be computed becomes 0, or -1 for peak memory, instead of an exception.
 */
#include "Tavlen/dev/bench/PreviewBenchResult.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/Uuid.h"

#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace tavlen::PreviewBench {

namespace fs = std::filesystem;

const char* rawName(PreviewBenchScenario s) { return s == PreviewBenchScenario::busy ? "busy" : "basic"; }

std::optional<PreviewBenchScenario> scenarioNamed(const std::string& text) {
    if (text == "basic") return PreviewBenchScenario::basic;
    if (text == "busy") return PreviewBenchScenario::busy;
    return std::nullopt;
}

// An unset output path means that no benchmark was asked for, which differs from a bad request. A
// bad request still carries `out`, so the caller has a place to write the error.
std::optional<Request> readRequest(const std::function<const char*(const char*)>& env, const fs::path& currentFolder) {
    const char* out = env("TAVLEN_BENCH_OUT");
    if (!out) return std::nullopt;
    auto fromHere = [&](const char* text) {
        fs::path p(text);
        return p.is_absolute() ? p : currentFolder / p;
    };
    Request r;
    r.out = fromHere(out);
    const char* media = env("TAVLEN_BENCH_MEDIA");
    const char* scenario = env("TAVLEN_BENCH_SCENARIO");
    // An unset variable is read as empty text, which names no scenario, so a missing name and a
    // wrong one end in the same bad request. It also keeps a null pointer out of std::string.
    const auto s = scenarioNamed(scenario ? scenario : "");
    if (!media || !s) {
        r.badRequest = kBadRequest;
        return r;
    }
    r.media = fromHere(media);
    r.scenario = *s;
    return r;
}

// The map is sorted, so the keys of one kind lie side by side: the loop starts at the first key
// not below "body:" and stops at the first without that prefix. With body:A = 3, body:B = 4 and
// event:x = 9, the kind "body" gives 7. The colon keeps a longer kind that begins with the same
// letters out of the sum.
std::int64_t viewTotal(const Snapshot& snapshot, const std::string& kind) {
    const std::string prefix = kind + ":";
    std::int64_t sum = 0;
    for (auto it = snapshot.lower_bound(prefix); it != snapshot.end() && it->first.starts_with(prefix); ++it)
        sum += it->second;
    return sum;
}

// llround has no defined result for NaN or infinity, so these become 0. Otherwise 2.5 gives 3 and
// -2.5 gives -3.
std::int64_t roundedWhole(double value) { return std::isfinite(value) ? std::llround(value) : 0; }

namespace {

constexpr const char* kKinds[] = {"body", "update", "canvas"};

// Shared by both record functions, so times never reach the gated table. Values are assigned, not
// added: recording the same label twice keeps the later figures, though a retries entry from the
// first stays if the second had none.
void recordTimes(const Measurement& m, const std::string& label, Tables& tables) {
    tables.report[label + ".cpuMs"] = static_cast<double>(roundedWhole(m.cpuMs));
    tables.report[label + ".wallMs"] = static_cast<double>(roundedWhole(m.wallMs));
    if (m.retries > 0) tables.report[label + ".retries"] = m.retries;
    tables.breakdown[label] = m.snapshot;
}

}  // namespace

void record(const Measurement& m, const std::string& label, Tables& tables) {
    for (const char* kind : kKinds) tables.gated[label + "." + kind] = viewTotal(m.snapshot, kind);
    recordTimes(m, label, tables);
}

void recordUngated(const Measurement& m, const std::string& label, Tables& tables) {
    for (const char* kind : kKinds) tables.report[label + "." + kind] = static_cast<double>(viewTotal(m.snapshot, kind));
    recordTimes(m, label, tables);
}

// A missing event is written as 0 so that the result has the same keys in each run. The key
// changes on the way: "event:composition.build" becomes "busy.edits.composition.build".
void recordEditEvents(const Snapshot& snapshot, const std::string& scenario, Tables& tables) {
    for (const char* event : {"composition.build", "composition.assetOpen", "player.itemAttach", "audioMix.refresh"}) {
        auto it = snapshot.find(std::string("event:") + event);
        tables.gated[scenario + ".edits." + event] = it == snapshot.end() ? 0 : it->second;
    }
}

void recordVideo(const VideoStatistics& v, const std::string& scenario, Tables& tables) {
    tables.gated[scenario + ".video.compositionTracks"] = v.compositionTracks;
    tables.gated[scenario + ".video.layerFrames"] = v.layerFrames;
    tables.gated[scenario + ".video.megapixelFrames"] = v.megapixelFrames;
    tables.gated[scenario + ".filters.frames"] = v.lookFrames;
}

std::string playbackLine(const std::string& scenario, const PlaybackFigures& f) {
    // Rounds to three decimals, so 1.23456 becomes 1.235. A value that is not finite becomes 0,
    // because JSON has no number for it.
    const auto millis = [](double seconds) { return std::isfinite(seconds) ? std::round(seconds * 1000) / 1000 : 0.0; };
    // Three timeline seconds played in four wall seconds give a pace of 0.75. The test avoids
    // dividing by zero.
    const double pace = f.playingSeconds > 0 ? f.playedSeconds / f.playingSeconds : 0.0;
    const nlohmann::json figures = {{"scenario", scenario},
                                    {"framesShown", f.framesShown},
                                    {"framesDropped", f.framesDropped},
                                    {"fromSeconds", millis(f.fromSeconds)},
                                    {"playedSeconds", millis(f.playedSeconds)},
                                    {"playingSeconds", millis(f.playingSeconds)},
                                    {"timelinePerWallSecond", millis(pace)}};
    return std::string(kPlaybackMarker) + " " + figures.dump() + "\n";
}

std::string printed(const Snapshot& snapshot) {
    if (snapshot.empty()) return "[:]";
    std::string s = "[";
    bool first = true;
    for (const auto& [key, n] : snapshot) {
        if (!first) s += ", ";
        first = false;
        s += "\"" + key + "\": " + std::to_string(n);
    }
    return s + "]";
}

std::string printed(const std::set<platform::Uuid>& ids) {
    std::string s = "[";
    bool first = true;
    for (const platform::Uuid& id : ids) {
        if (!first) s += ", ";
        first = false;
        s += id.toString();
    }
    return s + "]";
}

std::string interruptedNote(int attempt, std::int64_t interruptions) {
    return "第 " + std::to_string(attempt + 1) + " 次量到一半窗口动了 " + std::to_string(interruptions) + " 下";
}

std::string interruptedFailure(const std::string& label, const std::vector<std::string>& notes) {
    std::string joined;
    for (std::size_t i = 0; i < notes.size(); ++i) joined += (i ? "；" : "") + notes[i];
    return label + " 连续 3 次都被窗口 / App 状态的变化打断：" + joined;
}

// Takes the text as an argument, so the parsing works without /proc. The first VmHWM line decides:
// if its number cannot be read the answer is -1, and later lines are not tried.
double peakMemoryMB(const std::string& procStatus) {
    std::istringstream lines(procStatus);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with("VmHWM:")) continue;
        // Skips the six characters of "VmHWM:". The blanks after it must be skipped by hand, since
        // from_chars accepts no leading whitespace; it stops at the first non-digit, so the unit
        // after the number does no harm.
        const char* p = line.data() + 6;
        const char* end = line.data() + line.size();
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        std::int64_t kB = 0;
        const auto [rest, ec] = std::from_chars(p, end, kB);
        if (ec != std::errc() || rest == p || kB < 0) return -1;
        const double mb = static_cast<double>(kB) * 1024.0 / 1048576.0;
        // Scaling by ten before rounding keeps one decimal: 123456 kB is 120.5625 MB, which
        // becomes 1206 tenths and then 120.6.
        return static_cast<double>(std::llround(mb * 10)) / 10;
    }
    return -1;
}

double peakMemoryMB() {
    std::ifstream in("/proc/self/status");
    if (!in) return -1;
    std::ostringstream text;
    text << in.rdbuf();
    return peakMemoryMB(text.str());
}

// The total runs from the start of the process, so the cost of a phase is the difference between
// two readings. Seconds and microseconds are summed apart and need no carry: 3 s and 1,100,000 µs
// give 4100 ms.
double cpuTimeMilliseconds() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
    const double micros = static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return (seconds + micros / 1'000'000) * 1000;
}

nlohmann::json resultDocument(PreviewBenchScenario s, const Tables& tables, double peakMB) {
    // nlohmann's object keeps its keys sorted: every level comes out in key order.
    const std::string name = rawName(s);
    nlohmann::json doc = nlohmann::json::object();
    doc["scenario"] = name;
    doc["gated"] = tables.gated;
    doc["report"] = tables.report;
    // The scenario is part of the key, as in "basic.memory.peakMB". An unreadable peak appears
    // here as -1.
    doc["memory"] = {{name + ".memory.peakMB", peakMB}};
    doc["breakdown"] = tables.breakdown;
    return doc;
}

std::string errorDocument(const std::string& message) { return nlohmann::json{{"error", message}}.dump(2) + "\n"; }

void writeDocument(const fs::path& path, const std::string& text) { platform::AtomicFile::write(path, text); }

}  // namespace tavlen::PreviewBench
