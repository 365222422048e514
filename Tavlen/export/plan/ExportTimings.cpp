/*
 * Keeps a running total of seconds per named phase, with at most one phase active at a time.
 * Marking a phase first charges the time since the last change to the old one; finishing does the
 * same and freezes the totals, after which marks are ignored. One mutex guards this state, so a
 * report taken mid-run is consistent.
 */
#include "Tavlen/export/plan/ExportTimings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tavlen {
namespace {
double uptime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

ExportTimings::ExportTimings() : ExportTimings(uptime) {}

ExportTimings::ExportTimings(std::function<double()> clock) : clock_(std::move(clock)) {
    started_ = clock_();
    changed_ = clock_();
    active_ = "preparation";
}

double ExportTimings::round3(double x) { return std::round(x * 1000) / 1000; }

// Call with the lock held. It adds to the phase's total, so a phase entered twice accumulates; the
// caller must then move the active phase or the change time on, or the span counts twice.
void ExportTimings::close(double at) {
    if (!active_) return;
    seconds_[*active_] += std::max(at - changed_, 0.0);
}

void ExportTimings::mark(const std::string& phase) {
    std::lock_guard guard(lock_);
    if (ended_) return;
    const double now = clock_();
    close(now);
    active_ = phase;
    changed_ = now;
}

void ExportTimings::finish() {
    std::lock_guard guard(lock_);
    if (ended_) return;
    const double now = clock_();
    close(now);
    active_.reset();
    ended_ = now;
}

nlohmann::ordered_json ExportTimings::report() const {
    std::lock_guard guard(lock_);
    const double now = ended_ ? *ended_ : clock_();
    // The open phase is added to a copy, so repeated reports never charge its time twice.
    auto copy = seconds_;
    if (active_) copy[*active_] += std::max(now - changed_, 0.0);
    const double total = std::max(now - started_, 0.0);
    nlohmann::ordered_json result;
    result["phase"] = active_ ? *active_ : std::string("finished");
    result["phase_seconds"] = active_ ? round3(now - changed_) : 0.0;
    nlohmann::ordered_json timings;
    timings["total_seconds"] = round3(total);
    auto queue = copy.find("queue");
    // Waiting is not processing: 10 s in total with 2 s of queue gives 8 s.
    timings["processing_seconds"] = queue != copy.end() ? round3(std::max(total - queue->second, 0.0)) : round3(total);
    timings["complete"] = ended_.has_value();
    nlohmann::ordered_json stages = nlohmann::ordered_json::object();
    for (const char* name : stageNames) {
        auto it = copy.find(name);
        stages[name] = it != copy.end() ? round3(it->second) : 0.0;
    }
    timings["stages"] = stages;
    timings["video_encode_includes"] = {"decode", "filter_compositing", "video_encode", "aac_encode", "mux"};
    result["timings"] = timings;
    return result;
}

}  // namespace tavlen
