#pragma once
// The application's one copy of the model catalogue: fresh for 600 seconds, one shared load
// for every caller, forgotten when the API key changes. Confined to the thread that made it
// (the main thread); each load runs on a worker of its own that the cache owns, stops and
// waits for, and its result comes back through the poster.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace tavlen {

class PellamCatalogCache {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;
    // Fetches the catalogue on the load's worker; PellamAPI::models unless a test sets another.
    using Loader = std::function<PellamCatalog(const PellamAPI&, const std::string& key, std::stop_token)>;
    // Hands a function to the cache's own thread; MainThread::post unless a test sets another.
    using Poster = std::function<void(std::function<void()>)>;

    // The catalogue, or what its load threw (PellamFailure, PellamCancelled, ...).
    struct Result {
        std::optional<PellamCatalog> catalog;
        std::exception_ptr error;
        // The catalogue, or the load's error thrown again.
        const PellamCatalog& value() const;
    };
    using Done = std::function<void(const Result&)>;

    struct Options {
        Clock clock;
        Loader loader;
        Poster poster;
    };

    static constexpr std::chrono::seconds kFreshFor{600};

    explicit PellamCatalogCache(Options options = {});
    // Stops the loads still running and waits for them; their callers are not answered.
    ~PellamCatalogCache();
    PellamCatalogCache(const PellamCatalogCache&) = delete;
    PellamCatalogCache& operator=(const PellamCatalogCache&) = delete;

    // The application's cache, made on first use.
    static PellamCatalogCache& shared();

    // `done` gets the stored catalogue at once when it is fresh at `now`; else the result of
    // the load running, or of a new one, once it ends (through the poster).
    void catalog(const PellamAPI& api, const std::string& key, TimePoint now, Done done);
    // The stored catalogue when it is fresh at `at`; never loads.
    std::optional<PellamCatalog> freshCatalog(TimePoint at) const;
    // The key changed: drops what is stored and the shared load (which runs on, its callers
    // still answered, its result not kept).
    void invalidate();

    std::int64_t invalidation() const;
    bool loading() const;
    TimePoint now() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tavlen
