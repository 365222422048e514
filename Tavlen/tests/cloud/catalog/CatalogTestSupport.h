#pragma once
// What the catalogue tests share: a small catalogue in JSON, a thread of their own that plays
// the main thread (a queue that the test drains), a clock the test sets, and a loader that
// holds each load until the test lets it end.
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "mcp-kit/JSONValue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

namespace tavlen::catalogtest {

inline mcpkit::JSONValue json(const std::string& text) { return mcpkit::JSONValue::decode(text); }

// A plan that only names its input mode, as the model checks read it.
inline PellamReferencePlan modeOnly(std::string mode) {
    PellamReferencePlan plan;
    plan.mode = std::move(mode);
    return plan;
}

inline PellamModel model(const std::string& text) {
    auto decoded = PellamModel::decode(json(text));
    if (!decoded) throw std::runtime_error("no model in the fixture");
    return *decoded;
}

inline PellamCatalog catalog(const std::string& text) {
    auto decoded = PellamCatalog::decode(json(text));
    if (!decoded) throw std::runtime_error("no catalogue in the fixture");
    return *decoded;
}

// The functions handed back to the cache's thread, run when the test says so.
class PostedQueue {
public:
    PellamCatalogCache::Poster poster() {
        return [this](std::function<void()> fn) {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(fn));
            ready_.notify_all();
        };
    }
    // Runs the next posted function; false when none came within a minute (a hung load).
    bool runNext() {
        std::function<void()> fn;
        {
            std::unique_lock lock(mutex_);
            if (!ready_.wait_for(lock, std::chrono::minutes(1), [&] { return !queue_.empty(); })) return false;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
        return true;
    }
    std::size_t waiting() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
};

struct ManualClock {
    std::shared_ptr<PellamCatalogCache::TimePoint> now =
        std::make_shared<PellamCatalogCache::TimePoint>(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1});
    PellamCatalogCache::Clock clock() const {
        return [now = now] { return *now; };
    }
    void set(PellamCatalogCache::TimePoint at) { *now = at; }
    PellamCatalogCache::TimePoint at(int seconds) const { return start + std::chrono::seconds(seconds); }
    PellamCatalogCache::TimePoint start = *now;
};

// Each load waits until the test ends it with a catalogue or an error, or its stop token fires.
class HeldLoader {
public:
    struct Ending {
        std::optional<PellamCatalog> catalog;
        std::exception_ptr error;
    };

    PellamCatalogCache::Loader loader() {
        return [this](const PellamAPI&, const std::string& key, std::stop_token stop) {
            std::unique_lock lock(mutex_);
            keys_.push_back(key);
            const std::size_t index = keys_.size() - 1;
            changed_.notify_all();
            std::condition_variable_any& wake = changed_;
            wake.wait(lock, stop, [&] { return endings_.size() > index; });
            if (endings_.size() <= index) throw PellamCancelled();
            const Ending ending = endings_[index];
            if (ending.error) std::rethrow_exception(ending.error);
            return *ending.catalog;
        };
    }
    // Ends the next load that has not ended yet.
    void end(PellamCatalog catalog) { push({std::move(catalog), nullptr}); }
    void fail(std::exception_ptr error) { push({std::nullopt, std::move(error)}); }
    std::size_t started() {
        std::lock_guard lock(mutex_);
        return keys_.size();
    }
    // Waits until `count` loads have started; false after a minute.
    bool waitStarted(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return keys_.size() >= count; });
    }

private:
    void push(Ending ending) {
        std::lock_guard lock(mutex_);
        endings_.push_back(std::move(ending));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<std::string> keys_;
    std::vector<Ending> endings_;
};

}  // namespace tavlen::catalogtest

namespace tavlen {
// Failures name the models instead of dumping bytes.
inline void PrintTo(const PellamModel& model, std::ostream* os) { *os << model.id << " (" << model.kind << ")"; }
inline void PrintTo(const PellamCatalog& catalog, std::ostream* os) {
    *os << "catalogue of";
    for (const PellamModel& model : catalog.models) *os << " " << model.id;
}
}  // namespace tavlen
