#pragma once
// The owner of the follow-ups of cloud jobs that the runner tried and failed to stop: each keeps
// polling its job in a thread of its own, at a low priority, until the job ends or its time is
// up. Made on the main thread; stopAll() at quit (and the destructor) stops every follow-up,
// ending a pause at once, and waits for them all.
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tavlen {

struct PellamJobRun;

class PellamFollowUps {
public:
    PellamFollowUps();
    ~PellamFollowUps();
    PellamFollowUps(const PellamFollowUps&) = delete;
    PellamFollowUps& operator=(const PellamFollowUps&) = delete;

    // Follows the job with a copy of the run; callable from any thread. After stopAll() the job
    // is not followed (the application is quitting).
    void start(const PellamJobRun& run, const std::string& jobID);
    // Stops every follow-up and joins them.
    void stopAll();
    // Follow-ups that have not ended yet.
    std::size_t active() const;

private:
    struct FollowUp;
    void reapEnded();  // with mutex_ held

    mutable std::mutex mutex_;
    std::list<std::unique_ptr<FollowUp>> followUps_;
    bool stopped_ = false;
};

}  // namespace tavlen
