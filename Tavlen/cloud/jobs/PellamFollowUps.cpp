/*
 * Runs one thread per followed job and keeps their records in a list under mutex_. start() clears
 * ended records before it adds one, each thread raises its ended flag as its last step, and
 * stopAll() closes the list for good, then waits.
 */
#include "Tavlen/cloud/jobs/PellamFollowUps.h"

#include "Tavlen/cloud/jobs/PellamJobRun.h"

#include <atomic>
#include <exception>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tavlen {

struct PellamFollowUps::FollowUp {
    // Atomic because the thread sets it without mutex_. Declared before the thread, so it is
    // destroyed only after the jthread has joined.
    std::atomic<bool> ended{false};
    std::jthread thread;
};

PellamFollowUps::PellamFollowUps() = default;
PellamFollowUps::~PellamFollowUps() { stopAll(); }

void PellamFollowUps::start(const PellamJobRun& run, const std::string& jobID) {
    std::lock_guard guard(mutex_);
    if (stopped_) return;
    reapEnded();
    auto followUp = std::make_unique<FollowUp>();
    // The record is on the heap, so this pointer stays valid while the list changes.
    FollowUp* self = followUp.get();
    PellamJobRun copy = run;
    // The copy must not hand anything off again, nor reach back into this owner.
    copy.followUps = nullptr;
    copy.onUnstoppable = nullptr;
    followUp->thread = std::jthread([self, copy = std::move(copy), jobID](std::stop_token stop) {
        ::pthread_setname_np(::pthread_self(), "Pellam followup");
        // Background work: it must not compete with the editor.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        try {
            copy.followUntilSettled(jobID, stop);
        } catch (...) {
            // The follow-up reports nothing; whatever ends it, ends it.
        }
        self->ended.store(true);
    });
    followUps_.push_back(std::move(followUp));
}

void PellamFollowUps::stopAll() {
    std::list<std::unique_ptr<FollowUp>> stopping;
    {
        std::lock_guard guard(mutex_);
        stopped_ = true;
        // With the list taken out, the joins run without mutex_, and start() and active() are not
        // blocked meanwhile.
        stopping.swap(followUps_);
    }
    // All are asked to stop before the first join, so they wind down side by side.
    for (auto& followUp : stopping) followUp->thread.request_stop();
    for (auto& followUp : stopping)
        if (followUp->thread.joinable()) followUp->thread.join();
}

std::size_t PellamFollowUps::active() const {
    std::lock_guard guard(mutex_);
    std::size_t count = 0;
    for (const auto& followUp : followUps_)
        if (!followUp->ended.load()) ++count;
    return count;
}

void PellamFollowUps::reapEnded() {
    for (auto it = followUps_.begin(); it != followUps_.end();) {
        // The join under the lock is short, since a thread sets ended last.
        if ((*it)->ended.load()) {
            (*it)->thread.join();
            it = followUps_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tavlen
