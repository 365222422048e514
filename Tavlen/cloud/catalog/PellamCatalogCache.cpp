/*
 * Answers callers from one stored catalogue while it is fresh; otherwise a caller joins the load
 * in progress or starts one on a new thread. The worker fetches and posts its result, and finish,
 * back on the cache's thread, stores it and calls the waiters. A counter raised by invalidate
 * marks loads that were overtaken, whose results reach their callers but are not stored. State has
 * no lock because the workers touch nothing of it but their own finished flag.
 */
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/media/read/MainThread.h"

#include <atomic>
#include <list>
#include <thread>
#include <vector>

namespace tavlen {

struct PellamCatalogCache::State {
    struct Load {
        std::int64_t startedAt = 0;  // the invalidation counter when it started
        std::vector<Done> waiters;
    };
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    };

    Options options;
    std::optional<std::pair<PellamCatalog, TimePoint>> stored;
    std::shared_ptr<Load> loading;
    std::int64_t invalidation = 0;
    std::list<Worker> workers;

    bool fresh(TimePoint at) const {
        // A catalogue stored at second 1000 is fresh from 1000 up to, but not including, 1600. A
        // time before the store, as after the clock is set back, counts as stale.
        return stored && stored->second <= at && at - stored->second < kFreshFor;
    }

    // Joins the workers whose load has ended; they have nothing left to do but return.
    void reap() {
        workers.remove_if([](Worker& worker) {
            if (!worker.finished->load()) return false;
            worker.thread.join();
            return true;
        });
    }

    void finish(const std::shared_ptr<Load>& load, const Result& result) {
        if (invalidation == load->startedAt) {
            if (result.catalog) stored.emplace(*result.catalog, options.clock());
            // Cleared before the waiters run, so a waiter that asks again is not appended to a
            // load that has already ended.
            if (loading == load) loading.reset();
        }
        std::vector<Done> waiters = std::move(load->waiters);
        for (Done& waiter : waiters) waiter(result);
    }
};

const PellamCatalog& PellamCatalogCache::Result::value() const {
    // A result with neither catalogue nor error counts as cancelled.
    if (!catalog) std::rethrow_exception(error ? error : std::make_exception_ptr(PellamCancelled()));
    return *catalog;
}

PellamCatalogCache::PellamCatalogCache(Options options) : state_(std::make_shared<State>()) {
    if (!options.clock) options.clock = [] { return std::chrono::system_clock::now(); };
    if (!options.loader)
        options.loader = [](const PellamAPI& api, const std::string& key, std::stop_token stop) {
            return api.models(key, stop);
        };
    if (!options.poster) options.poster = [](std::function<void()> fn) { MainThread::post(std::move(fn)); };
    state_->options = std::move(options);
}

PellamCatalogCache::~PellamCatalogCache() {
    // Every worker is told to stop before the first join, so they wind down side by side and not
    // one after another.
    for (State::Worker& worker : state_->workers) worker.thread.request_stop();
    for (State::Worker& worker : state_->workers) worker.thread.join();
}

PellamCatalogCache& PellamCatalogCache::shared() {
    static PellamCatalogCache cache;
    return cache;
}

void PellamCatalogCache::catalog(const PellamAPI& api, const std::string& key, TimePoint now, Done done) {
    State& state = *state_;
    state.reap();
    if (state.fresh(now)) return done(Result{state.stored->first, nullptr});
    // The joined load keeps the api and key of the caller that started it, so a change of key has
    // to go through invalidate.
    if (state.loading) return state.loading->waiters.push_back(std::move(done));

    auto load = std::make_shared<State::Load>();
    load->startedAt = state.invalidation;
    load->waiters.push_back(std::move(done));
    state.loading = load;
    State::Worker& worker = state.workers.emplace_back();
    // A strong reference here would let the worker keep alive the State that owns its own thread.
    std::weak_ptr<State> weak = state_;
    worker.thread = std::jthread([loader = state.options.loader, poster = state.options.poster, api, key, weak, load,
                                  finished = worker.finished](std::stop_token stop) {
        Result result;
        try {
            result.catalog = loader(api, key, stop);
        } catch (...) {
            result.error = std::current_exception();
        }
        // A cache that is going away answers nobody.
        if (!stop.stop_requested())
            poster([weak, load, result = std::move(result)] {
                if (auto alive = weak.lock()) alive->finish(load, result);
            });
        // Set last, so that reap's join has almost nothing left to wait for.
        finished->store(true);
    });
}

std::optional<PellamCatalog> PellamCatalogCache::freshCatalog(TimePoint at) const {
    if (!state_->fresh(at)) return std::nullopt;
    return state_->stored->first;
}

void PellamCatalogCache::invalidate() {
    // A load begun at 0 finds 1 here when it ends, so it leaves the stored catalogue and any newer
    // load alone.
    ++state_->invalidation;
    state_->stored.reset();
    state_->loading.reset();
}

std::int64_t PellamCatalogCache::invalidation() const { return state_->invalidation; }
bool PellamCatalogCache::loading() const { return state_->loading != nullptr; }
PellamCatalogCache::TimePoint PellamCatalogCache::now() const { return state_->options.clock(); }

}  // namespace tavlen
