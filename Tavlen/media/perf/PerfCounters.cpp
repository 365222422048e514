#include "Tavlen/media/perf/PerfCounters.h"

#include <cstdlib>

namespace tavlen {

const char* PerfCounters::rawName(Event e) {
    switch (e) {
    case Event::clockTick: return "clock.tick";
    case Event::playerItemAttach: return "player.itemAttach";
    case Event::compositionBuild: return "composition.build";
    case Event::compositionAssetOpen: return "composition.assetOpen";
    case Event::audioMixRefresh: return "audioMix.refresh";
    }
    return "";
}

bool PerfCounters::decide(const std::function<bool(const char*)>& present) {
    return present("TAVLEN_BENCH_OUT") || present("TAVLEN_SMOKE_SCRIPT");
}

bool PerfCounters::isInstrumentedRun() {
    return decide([](const char* name) { return std::getenv(name) != nullptr; });
}

bool PerfCounters::isEnabled() {
    // Only the presence of a variable matters, not its value (an empty one counts).
    static const bool enabled = decide([](const char* name) { return std::getenv(name) != nullptr; });
    return enabled;
}

PerfCounters& PerfCounters::shared() {
    static PerfCounters counters;
    return counters;
}

void PerfCounters::count(Event e) {
    if (!isEnabled()) return;
    PerfCounters& s = shared();
    std::lock_guard guard(s.lock_);
    ++s.events_[e];
}

void PerfCounters::countView(Kind kind, const std::string& viewType) {
    if (!isEnabled()) return;
    PerfCounters& s = shared();
    std::lock_guard guard(s.lock_);
    s.names_.try_emplace(viewType, true);
    ++s.counts_[{kind, viewType}];
}

void PerfCounters::adjustReads(int delta) {
    if (!isEnabled()) return;
    shared().addReadsInFlight(delta);
}

void PerfCounters::addReadsInFlight(int delta) {
    std::lock_guard guard(lock_);
    readsInFlight_ += delta;
}

int PerfCounters::readsInFlight() const {
    std::lock_guard guard(lock_);
    return readsInFlight_;
}

int PerfCounters::events(Event e) const {
    std::lock_guard guard(lock_);
    auto it = events_.find(e);
    return it == events_.end() ? 0 : it->second;
}

int PerfCounters::views(Kind kind, const std::string& viewType) const {
    std::lock_guard guard(lock_);
    auto it = counts_.find({kind, viewType});
    return it == counts_.end() ? 0 : it->second;
}

std::map<std::string, std::int64_t> PerfCounters::snapshot() const {
    static constexpr const char* kinds[] = {"body", "update", "canvas"};
    std::map<std::string, std::int64_t> m;
    std::lock_guard guard(lock_);
    for (const auto& [key, n] : counts_) m[std::string(kinds[static_cast<int>(key.first)]) + ":" + key.second] = n;
    for (const auto& [e, n] : events_) m[std::string("event:") + rawName(e)] = n;
    return m;
}

void PerfCounters::reset() {
    std::lock_guard guard(lock_);
    counts_.clear();
    events_.clear();
}

}  // namespace tavlen
