// The performance counters of the developer instrumentation.
#pragma once
// The process-wide counters of the developer instrumentation. They count only in benchmark and
// smoke-test runs (TAVLEN_BENCH_OUT or TAVLEN_SMOKE_SCRIPT present); otherwise counting does
// nothing and takes no lock.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tavlen {

class PerfCounters {
public:
    enum class Event { clockTick, playerItemAttach, compositionBuild, compositionAssetOpen, audioMixRefresh };
    enum class Kind { body, update, canvas };
    // The name an event is reported under ("composition.build", …).
    static const char* rawName(Event e);

    // Decided once per process from the environment, then read without a lock.
    static bool isEnabled();
    // The same decision read afresh from the environment: instrumented runs also leave the
    // user's stored settings alone.
    static bool isInstrumentedRun();
    // The same decision for a given environment lookup (tests).
    static bool decide(const std::function<bool(const char*)>& present);

    static PerfCounters& shared();

    // One more of `e`; nothing when counting is off.
    static void count(Event e);
    // One evaluation of a view type's body (or update, or canvas); nothing when counting is off.
    static void countBody(const std::string& viewType) { countView(Kind::body, viewType); }
    static void countUpdate(const std::string& viewType) { countView(Kind::update, viewType); }
    static void countCanvas(const std::string& viewType) { countView(Kind::canvas, viewType); }
    static void countView(Kind kind, const std::string& viewType);

    // Media reads in flight (thumbnail loads, waveform reads): +1 when one starts, -1 when it
    // ends; nothing when counting is off.
    static void readStarted() { adjustReads(+1); }
    static void readEnded() { adjustReads(-1); }
    static void adjustReads(int delta);
    // The same on one store, whether counting is on or not (tests).
    void addReadsInFlight(int delta);

    int events(Event e) const;
    int views(Kind kind, const std::string& viewType) const;
    int readsInFlight() const;

    // What a benchmark or a scripted run reads after letting the editor work: "body:TYPE",
    // "update:TYPE", "canvas:TYPE" and "event:NAME" for everything counted since the last reset
    // (never-counted keys are absent, not 0). Reads in flight are not part of it.
    std::map<std::string, std::int64_t> snapshot() const;
    // Forgets the counts and events; the reads in flight stay, so a read that ends after the
    // reset is still taken off.
    void reset();

private:
    mutable std::mutex lock_;
    std::map<Event, int> events_;
    std::map<std::pair<Kind, std::string>, int> counts_;
    std::map<std::string, bool> names_;
    int readsInFlight_ = 0;
};

}  // namespace tavlen
