/*
 * Keeps event counts, view counts and a number of running reads behind one mutex. The inline calls
 * in the header test the flag and come here through the slow functions, which forward to the one
 * shared store; the member functions work on whichever store they are called on and do not test
 * the flag. Each one that touches the counts takes the lock itself, so none may call another while
 * holding it: the mutex is not recursive.
 */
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
    // Reached only by a value outside the enumeration. Leaving out a default case lets the
    // compiler warn when a new event has no name.
    return "";
}

std::optional<PerfCounters::Event> PerfCounters::eventNamed(std::string_view text) {
    // The search goes through allEvents, so an event missing from that array has a name but is not
    // found by it.
    for (Event e : allEvents)
        if (text == rawName(e)) return e;
    return std::nullopt;
}

const char* PerfCounters::rawName(Kind k) {
    switch (k) {
    case Kind::body: return "body";
    case Kind::update: return "update";
    case Kind::canvas: return "canvas";
    }
    return "";
}

bool PerfCounters::decide(const std::function<bool(const char*)>& present) {
    // Only the presence of a variable matters, not its value (an empty one counts).
    return present("TAVLEN_BENCH_OUT") || present("TAVLEN_SMOKE_SCRIPT");
}

bool PerfCounters::isInstrumentedRun() {
    return decide([](const char* name) { return std::getenv(name) != nullptr; });
}

PerfCounters& PerfCounters::shared() {
    // Built on first use, and the language makes that safe when several threads arrive together.
    static PerfCounters counters;
    return counters;
}

void PerfCounters::countSlow(Event e) { shared().add(e); }

void PerfCounters::countViewSlow(Kind kind, std::string_view viewType) { shared().add(kind, viewType); }

void PerfCounters::readSlow(int delta) { shared().addReadsInFlight(delta); }

void PerfCounters::add(Event e) {
    std::lock_guard guard(lock_);
    // The enumerator is the array index, so the values must stay consecutive from 0 and match the
    // size of allEvents.
    ++events_[static_cast<std::size_t>(e)];
}

void PerfCounters::add(Kind kind, std::string_view viewType) {
    std::lock_guard guard(lock_);
    const KeyView key{kind, viewType};
    if (auto it = counts_.find(key); it != counts_.end()) {
        ++it->second;
        return;
    }
    // A type's first count: its name is copied once.
    counts_.emplace(Key{kind, std::string(viewType)}, 1);
}

void PerfCounters::addReadsInFlight(int delta) {
    std::lock_guard guard(lock_);
    readsInFlight_ += delta;
}

std::int64_t PerfCounters::readsInFlight() const {
    std::lock_guard guard(lock_);
    return readsInFlight_;
}

std::int64_t PerfCounters::events(Event e) const {
    std::lock_guard guard(lock_);
    return events_[static_cast<std::size_t>(e)];
}

std::int64_t PerfCounters::views(Kind kind, std::string_view viewType) const {
    std::lock_guard guard(lock_);
    auto it = counts_.find(KeyView{kind, viewType});
    // A type never counted and one cleared by reset both answer 0.
    return it == counts_.end() ? 0 : it->second;
}

std::map<std::string, std::int64_t> PerfCounters::snapshot() const {
    std::map<std::string, std::int64_t> m;
    // One lock spans both loops, so view counts and event counts belong to the same moment.
    std::lock_guard guard(lock_);
    for (const auto& [key, n] : counts_)
        if (n > 0) m[std::string(rawName(key.kind)) + ":" + key.type] = n;
    for (Event e : allEvents)
        if (const std::int64_t n = events_[static_cast<std::size_t>(e)]; n > 0) m[std::string("event:") + rawName(e)] = n;
    return m;
}

void PerfCounters::reset() {
    std::lock_guard guard(lock_);
    // The keys stay with a count of 0: the names are kept, and the next run's counts of the
    // same types allocate nothing.
    for (auto& [key, n] : counts_) n = 0;
    events_.fill(0);
}

}  // namespace tavlen
