/*
 * Runs at most one tracked job per lane and starts the next by polling. submit either starts a job
 * at once or appends it to one shared waiting list and wakes the timer; each tick of pumpPass then
 * looks at every lane and starts its oldest waiting job if the lane is free. A lane is free when
 * the job noted in active_ no longer has the status running in AIJobs and the engine test agrees,
 * so nobody has to report the end of a job to the queue.
 */
#include "Tavlen/ai/bridge/AIWorkQueue.h"

#include <QTimer>

#include <algorithm>

namespace tavlen {

namespace {
// index() turns a Lane into a position here, so the order must follow the enum.
constexpr std::array<std::string_view, 3> kLanes{"export", "transcription", "translation"};
}

std::string_view AIWorkQueue::rawValue(Lane lane) { return kLanes[index(lane)]; }

std::optional<AIWorkQueue::Lane> AIWorkQueue::laneFromRaw(std::string_view raw) {
    for (Lane lane : lanes)
        if (rawValue(lane) == raw) return lane;
    return std::nullopt;
}

AIWorkQueue::AIWorkQueue(AIJobs& jobs, QObject* parent) : QObject(parent), jobs_(jobs) {
    pump_ = new QTimer(this);
    pump_->setInterval(pumpMilliseconds);
    connect(pump_, &QTimer::timeout, this, &AIWorkQueue::pumpPass);
}

AIWorkQueue::~AIWorkQueue() = default;

bool AIWorkQueue::engineIsFree(Lane lane) const {
    const auto& test = engines_[index(lane)];
    return !test || test();
}

bool AIWorkQueue::activeRunning(Lane lane) const {
    auto active = active_.find(lane);
    if (active == active_.end()) return false;
    // A job that AIJobs no longer knows counts as ended.
    auto job = jobs_.job(active->second);
    return job && job->status == AIJobs::Status::running;
}

bool AIWorkQueue::canStart(Lane lane) {
    if (activeRunning(lane)) return false;
    active_.erase(lane);
    return engineIsFree(lane);
}

std::optional<int> AIWorkQueue::submit(const std::string& jobID, Lane lane, std::function<void()> start) {
    // A lane can be free between two ticks while jobs still wait for it; without this test a new
    // job would overtake them.
    const bool laneWaits = std::any_of(waiting_.begin(), waiting_.end(), [&](const Entry& e) { return e.lane == lane; });
    if (!laneWaits && canStart(lane)) {
        active_[lane] = jobID;
        if (start) start();
        return std::nullopt;
    }
    waiting_.push_back({jobID, lane, std::move(start)});
    schedulePump();
    return position(jobID);
}

std::optional<int> AIWorkQueue::position(const std::string& jobID) const {
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Entry& e) { return e.jobID == jobID; });
    if (it == waiting_.end()) return std::nullopt;
    const Lane lane = it->lane;
    // With export a, transcription b and export c waiting, c is at 1 + 1 = 2 and b at 1.
    return 1 + static_cast<int>(std::count_if(waiting_.begin(), it, [&](const Entry& e) { return e.lane == lane; }));
}

bool AIWorkQueue::cancelWaiting(const std::string& jobID) {
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Entry& e) { return e.jobID == jobID; });
    if (it == waiting_.end()) return false;
    waiting_.erase(it);
    return true;
}

bool AIWorkQueue::isPumping() const { return pump_->isActive(); }

void AIWorkQueue::schedulePump() {
    if (!pump_->isActive()) pump_->start();
}

void AIWorkQueue::pumpPass() {
    // Stopping is left to the tick that finds the list empty, so cancelWaiting need not touch the
    // timer.
    if (waiting_.empty()) return pump_->stop();
    for (Lane lane : lanes) {
        if (activeRunning(lane)) continue;
        active_.erase(lane);
        if (!engineIsFree(lane)) continue;
        auto next = std::find_if(waiting_.begin(), waiting_.end(), [&](const Entry& e) { return e.lane == lane; });
        if (next == waiting_.end()) continue;
        // The entry leaves the list before its start runs, because start may call submit or
        // cancelWaiting, which change waiting_ and would invalidate the iterator.
        Entry entry = std::move(*next);
        waiting_.erase(next);
        active_[lane] = entry.jobID;
        if (entry.start) entry.start();
    }
}

// The action holds the queue by reference, so the queue must outlive it; the weak pointer keeps it
// from prolonging the job's life. The started flag is read when the action runs, not when it is
// made.
std::function<void()> AIWorkQueue::cancelAction(AIWorkQueue& queue, std::weak_ptr<AIJobs::Job> weakJob,
                                                std::shared_ptr<bool> started, std::function<void()> cancelStarted) {
    return [&queue, weakJob, started, cancelStarted = std::move(cancelStarted)] {
        auto job = weakJob.lock();
        if (!job) return;
        if (queue.cancelWaiting(job->id)) {
            if (job->status == AIJobs::Status::running) {
                job->end(AIJobs::Status::cancelled, "Cancelled while waiting in line; nothing was started.");
                job->detail.reset();
            }
            return;
        }
        if (*started && cancelStarted) cancelStarted();
    };
}

}  // namespace tavlen
