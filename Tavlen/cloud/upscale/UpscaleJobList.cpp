#include "Tavlen/cloud/upscale/UpscaleJobList.h"

#include <QMetaMethod>
#include <QPointer>

#include <algorithm>

namespace tavlen {

UpscaleJobList::UpscaleJobList(UpscaleActivity& activity, UpscaleJobServices& services, QObject* parent)
    : QObject(parent), activity_(activity), services_(services) {
    services_.fillDefaults();
    services_.list = this;
}

UpscaleJobList::~UpscaleJobList() {
    // Quitting: every task is stopped (not cancelled: a job at the service runs on), then each
    // job's destructor waits for its worker. Their ends are not handled any more (the main loop
    // is gone), so what they held stays counted.
    std::vector<std::shared_ptr<UpscaleJob>> tasks = std::move(tasks_);
    tasks_.clear();
    for (const auto& job : tasks) {
        job->changed = nullptr;
        job->quitTask();
    }
    for (const auto& job : jobs_) {
        job->changed = nullptr;
        job->listedIn_ = nullptr;
    }
    if (services_.list == this) services_.list = nullptr;
    // A project that closes later must not reach a list that is gone.
    if (activity_.jobs() == this) activity_.setJobs(nullptr);
    jobs_.clear();
    tasks.clear();
}

void UpscaleJobList::watch(UpscaleJob& job) {
    // The job names its list while it is listed (the list clears that when it drops the job or
    // goes), so the handler needs no hold on the list and no search of it.
    job.listedIn_ = this;
    job.changed = [](UpscaleJob& changed) {
        UpscaleJobList* list = changed.listedIn_;
        if (!list) return;
        changed.changeHooks.notify();
        if (list->jobChangedReceivers_ > 0) emit list->jobChanged(changed.id);
    };
}

void UpscaleJobList::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&UpscaleJobList::jobChanged)) ++jobChangedReceivers_;
}

void UpscaleJobList::disconnectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&UpscaleJobList::jobChanged) && jobChangedReceivers_ > 0)
        --jobChangedReceivers_;
}

void UpscaleJobList::append(const std::shared_ptr<UpscaleJob>& job) {
    if (!job) return;
    jobs_.push_back(job);
    watch(*job);
    emit jobsChanged();
}

void UpscaleJobList::add(const std::shared_ptr<UpscaleJob>& job, bool showsCompareWhenDone) {
    if (!job) return;
    append(job);
    if (showsCompareWhenDone) {
        QPointer<UpscaleJobList> self(this);
        job->onFinished = [self](UpscaleJob& finished) {
            if (self) self->offerCompare(finished);
        };
    }
    job->start();
}

void UpscaleJobList::remove(UpscaleJob& job) {
    // The task ends the job later (usually as cancelled) and settles its credits there.
    if (job.isRunning() && job.hasTask()) job.cancelTask();
    const platform::Uuid id = job.id;
    const auto before = jobs_.size();
    // Kept until the signal has gone out: a listener may read the job.
    std::vector<std::shared_ptr<UpscaleJob>> removed;
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if ((*it)->id == id) {
            (*it)->listedIn_ = nullptr;
            removed.push_back(*it);
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
    const auto compare = activity_.compare();
    if (compare && compare->kind == UpscaleCompareTarget::Kind::job && compare->id == id) activity_.setCompare({});
    if (jobs_.size() != before) emit jobsChanged();
}

std::shared_ptr<UpscaleJob> UpscaleJobList::job(const std::string& originalURL) const {
    for (const auto& job : jobs_)
        if (job->request.originalURL == originalURL) return job;
    return nullptr;
}

std::shared_ptr<UpscaleJob> UpscaleJobList::job(const platform::Uuid& id) const {
    for (const auto& job : jobs_)
        if (job->id == id) return job;
    return nullptr;
}

bool UpscaleJobList::isListed(const platform::Uuid& id) const { return job(id) != nullptr; }

void UpscaleJobList::cancelJobs(std::uint64_t generation) {
    std::vector<std::shared_ptr<UpscaleJob>> owned;
    for (const auto& job : jobs_)
        if (job->owner.generation == generation) owned.push_back(job);
    if (owned.empty()) return;
    for (const auto& job : owned)
        if (job->isRunning() && job->hasTask()) job->cancelTask();
    for (const auto& job : owned) job->listedIn_ = nullptr;
    std::erase_if(jobs_, [generation](const auto& job) { return job->owner.generation == generation; });
    const auto compare = activity_.compare();
    if (compare && compare->kind == UpscaleCompareTarget::Kind::job)
        for (const auto& job : owned)
            if (job->id == compare->id) {
                activity_.setCompare({});
                break;
            }
    emit jobsChanged();
}

void UpscaleJobList::offerCompare(const UpscaleJob& job) {
    if (!isListed(job.id) || activity_.compare()) return;
    activity_.setCompare(UpscaleCompareTarget{UpscaleCompareTarget::Kind::job, job.id});
}

void UpscaleJobList::taskStarted(const std::shared_ptr<UpscaleJob>& job) {
    if (std::find(tasks_.begin(), tasks_.end(), job) == tasks_.end()) tasks_.push_back(job);
}

void UpscaleJobList::taskEnded(const UpscaleJob& job) {
    std::erase_if(tasks_, [&job](const auto& task) { return task.get() == &job; });
}

}  // namespace tavlen
