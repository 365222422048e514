/*
 * Runs each blocking call on a thread of its own and routes its result to the callback waiting for
 * it. owe() files the callback under a number, start() runs the work, and Delivery posts the
 * answer to be matched with that number. The map of callbacks has no lock, so the poster must run
 * its closures on the owner's thread.
 */
#include "Tavlen/cloud/api/PellamCallWorkers.h"

namespace tavlen {

struct PellamCallWorkers::Delivery::Owed {
    std::uint64_t next = 0;
    std::map<std::uint64_t, Done> answers;
};

PellamCallWorkers::PellamCallWorkers(Poster poster)
    : poster_(std::move(poster)), owed_(std::make_shared<Delivery::Owed>()) {}

PellamCallWorkers::~PellamCallWorkers() {
    // Answers already posted find nothing to answer.
    owed_.reset();
    // All workers are asked to stop before the first join, so they wind down side by side.
    for (Worker& worker : workers_) worker.thread.request_stop();
    for (Worker& worker : workers_) worker.thread.join();
}

std::uint64_t PellamCallWorkers::owe(Done done) {
    const std::uint64_t id = owed_->next++;
    owed_->answers.emplace(id, std::move(done));
    return id;
}

PellamCallWorkers::Delivery PellamCallWorkers::delivery() const {
    Delivery delivery;
    delivery.poster_ = poster_;
    delivery.owed_ = owed_;
    return delivery;
}

void PellamCallWorkers::Delivery::operator()(std::uint64_t id, std::any answer) const {
    if (owed_.expired()) return;
    poster_([owed = owed_, id, answer = std::move(answer)]() mutable {
        const std::shared_ptr<Owed> alive = owed.lock();
        if (!alive) return;
        const auto found = alive->answers.find(id);
        if (found == alive->answers.end()) return;
        const Done done = std::move(found->second);
        // Erased before the call, so a second answer to the same id finds nothing.
        alive->answers.erase(found);
        done(answer);
    });
}

void PellamCallWorkers::reap() {
    workers_.remove_if([](Worker& worker) {
        // Set as the worker's last step, so the join below waits only for the thread to exit.
        if (!worker.finished->load()) return false;
        worker.thread.join();
        return true;
    });
}

void PellamCallWorkers::start(std::uint64_t id, std::function<std::any(std::stop_token)> work) {
    reap();
    Worker& worker = workers_.emplace_back();
    worker.thread = std::jthread(
        [work = std::move(work), deliver = delivery(), id, finished = worker.finished](std::stop_token stop) {
            std::any answer = work(stop);
            // Stopped: the owner is going away and answers nobody.
            if (!stop.stop_requested()) deliver(id, std::move(answer));
            finished->store(true);
        });
}

}  // namespace tavlen
