#pragma once
// The process-wide counters of the developer instrumentation. They count only in benchmark and
// smoke-test runs (TAVLEN_BENCH_OUT or TAVLEN_SMOKE_SCRIPT present); otherwise a counting call
// tests one cached flag and returns: no lock, no allocation, no environment lookup.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>

namespace tavlen {

class PerfCounters {
public:
    enum class Event { clockTick, playerItemAttach, compositionBuild, compositionAssetOpen, audioMixRefresh };
    static constexpr std::array<Event, 5> allEvents = {Event::clockTick, Event::playerItemAttach,
                                                       Event::compositionBuild, Event::compositionAssetOpen,
                                                       Event::audioMixRefresh};
    enum class Kind { body, update, canvas };
    // The name an event is reported under ("composition.build", …), and the event of a name.
    static const char* rawName(Event e);
    static std::optional<Event> eventNamed(std::string_view text);
    static const char* rawName(Kind k);

    // The same decision read afresh from the environment: instrumented runs also leave the
    // user's stored settings alone.
    static bool isInstrumentedRun();
    // Decided once per process from the environment, then read without a lock. The flag never
    // changes once the program runs, and it is read as a value that depends on nothing the
    // compiler sees written: the checks of one function or loop then share one read, kept in a
    // register, instead of loading the flag again after every call or store that might touch it.
    static bool isEnabled() {
#if defined(__GNUC__) && defined(__x86_64__)
        unsigned on;
        asm("movzbl (%1), %0" : "=r"(on) : "r"(&enabled_));
        return on != 0;
#elif defined(__GNUC__) && defined(__aarch64__)
        unsigned on;
        asm("ldrb %w0, [%1]" : "=r"(on) : "r"(&enabled_));
        return on != 0;
#else
        return enabled_;
#endif
    }
    // The same decision for a given environment lookup (tests).
    static bool decide(const std::function<bool(const char*)>& present);

    static PerfCounters& shared();

    // One more of `e`; nothing when counting is off.
    static void count(Event e) {
        if (isEnabled()) [[unlikely]]
            countSlow(e);
    }
    static void record(Event e) { count(e); }
    // One evaluation of a view type's body (or update, or canvas); nothing when counting is off.
    // `viewType` is the declared type name, the key scripts read.
    // The name is taken as the caller holds it and made a view only once counting is on, so a
    // call with counting off moves nothing into place for a call it does not make.
    template <typename Name>
    static void countBody(const Name& viewType) { countView(Kind::body, viewType); }
    template <typename Name>
    static void countUpdate(const Name& viewType) { countView(Kind::update, viewType); }
    template <typename Name>
    static void countCanvas(const Name& viewType) { countView(Kind::canvas, viewType); }
    template <typename Name>
    static void countView(Kind kind, const Name& viewType) {
        if (isEnabled()) [[unlikely]]
            countViewSlow(kind, std::string_view(viewType));
    }

    // Media reads in flight (thumbnail loads, waveform reads). beginRead() answers whether it
    // counted; only a read it counted calls endRead().
    static bool beginRead() {
        if (!isEnabled()) [[likely]]
            return false;
        readSlow(+1);
        return true;
    }
    static void endRead() { readSlow(-1); }
    // The same pair for places that always end what they start: both do nothing when off.
    static void readStarted() { (void)beginRead(); }
    static void readEnded() {
        if (isEnabled()) [[unlikely]]
            endRead();
    }

    // The same on one store, whether counting is on or not (tests, the benchmark).
    void add(Event e);
    void add(Kind kind, std::string_view viewType);
    void addReadsInFlight(int delta);

    std::int64_t events(Event e) const;
    std::int64_t views(Kind kind, std::string_view viewType) const;
    std::int64_t readsInFlight() const;

    // What a benchmark or a scripted run reads after letting the editor work: "body:TYPE",
    // "update:TYPE", "canvas:TYPE" and "event:NAME" for everything counted since the last reset
    // (never-counted keys are absent, not 0). Reads in flight are not part of it.
    std::map<std::string, std::int64_t> snapshot() const;
    // Forgets the counts and events; the type names and the reads in flight stay, so a read
    // that ends after the reset is still taken off.
    void reset();

private:
    // The counting itself, out of line and apart from the hot code, so a call with counting off
    // is the flag's load and a branch that is not taken.
    [[gnu::cold, gnu::noinline]] static void countSlow(Event e);
    [[gnu::cold, gnu::noinline]] static void countViewSlow(Kind kind, std::string_view viewType);
    [[gnu::cold, gnu::noinline]] static void readSlow(int delta);

    // Made while the program starts, before any thread: afterwards a plain load, without the
    // guard a function's static would test on every call.
    static inline const bool enabled_ = isInstrumentedRun();

    struct Key {
        Kind kind;
        std::string type;
    };
    struct KeyView {
        Kind kind;
        std::string_view type;
    };
    // Looks a key up by a view of its name, so a count of a known type allocates nothing.
    struct KeyLess {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            if (a.kind != b.kind) return a.kind < b.kind;
            return std::string_view(a.type) < std::string_view(b.type);
        }
    };

    mutable std::mutex lock_;
    std::map<Key, std::int64_t, KeyLess> counts_;
    // A count of 0 is an event not seen since the last reset.
    std::array<std::int64_t, allEvents.size()> events_{};
    std::int64_t readsInFlight_ = 0;
};

}  // namespace tavlen
