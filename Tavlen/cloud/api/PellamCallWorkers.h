#pragma once
// Blocking client calls for a main-thread object: each call runs on a worker of its own that
// this owns, and its answer comes back through the poster, once. The answers owed are held
// here, so that a call's callback (and what it holds) lives and dies on the owner's thread; an
// answer that arrives after this is gone is dropped. Destroying it stops the workers and waits
// for them.
#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <stop_token>
#include <thread>
#include <utility>

namespace tavlen {

class PellamCallWorkers {
public:
    using Poster = std::function<void(std::function<void()>)>;
    using Done = std::function<void(std::any&)>;

    // Hands answers to the owner's thread.
    explicit PellamCallWorkers(Poster poster);
    // Stops the workers and waits for them; answers still on their way are dropped.
    ~PellamCallWorkers();
    PellamCallWorkers(const PellamCallWorkers&) = delete;
    PellamCallWorkers& operator=(const PellamCallWorkers&) = delete;

    // Keeps `done` until call `id`'s answer comes; gives the call's number.
    std::uint64_t owe(Done done);
    // The same for an answer of type T.
    template <typename T>
    std::uint64_t owe(std::function<void(T)> done) {
        return owe(Done([done = std::move(done)](std::any& answer) { done(std::move(*std::any_cast<T>(&answer))); }));
    }

    // Posts the answer of call `id` from any thread, for answers that come from elsewhere than
    // these workers; it finds nobody once the workers are gone.
    class Delivery {
    public:
        void operator()(std::uint64_t id, std::any answer) const;

    private:
        friend class PellamCallWorkers;
        struct Owed;
        Poster poster_;
        std::weak_ptr<Owed> owed_;
    };
    Delivery delivery() const;

    // Runs `work` on a worker of its own; its value answers call `id` unless the worker was stopped.
    void start(std::uint64_t id, std::function<std::any(std::stop_token)> work);

    // Workers not yet joined (those still running and those that ended since the last start).
    std::size_t count() const { return workers_.size(); }

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    };
    void reap();

    Poster poster_;
    std::shared_ptr<Delivery::Owed> owed_;
    std::list<Worker> workers_;
};

}  // namespace tavlen
