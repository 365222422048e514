#pragma once
// The application's one list of upscale jobs, of every open project, oldest first, in any state
// until dismissed; beside it the running tasks, which stay alive (and end through their task)
// even once dismissed. The panel and compare targets stay with the editor's UpscaleActivity,
// which this list is handed to at start-up; a finished panel job asks it for the compare window.
// Main thread only.
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace tavlen {

class UpscaleJobList : public QObject, public UpscaleActivityJobs {
    Q_OBJECT
public:
    // `activity` holds the targets (UpscaleActivity::shared() in the application); `services`
    // are the ones every job of this list is made with. Both outlive the list.
    UpscaleJobList(UpscaleActivity& activity, UpscaleJobServices& services, QObject* parent = nullptr);
    // Cancels every running task and waits for its worker; an activity this list was handed to
    // is left without one.
    ~UpscaleJobList() override;

    UpscaleJobServices& services() { return services_; }
    UpscaleActivity& activity() { return activity_; }
    const std::vector<std::shared_ptr<UpscaleJob>>& jobs() const { return jobs_; }

    // The panel's start: appends the job; with the flag, its onFinished (replacing any earlier
    // one) offers the compare window, holding the list weakly; then starts it.
    void add(const std::shared_ptr<UpscaleJob>& job, bool showsCompareWhenDone);
    // The AI tool's way: appends only; the tool sets its handlers and calls start().
    void append(const std::shared_ptr<UpscaleJob>& job);
    // Cancels the task of a running job (which ends it later) and drops it from the list; a
    // compare target of this job is cleared, the panel target is not touched.
    void remove(UpscaleJob& job);
    // The oldest listed job whose request's original equals `originalURL`, in any state.
    std::shared_ptr<UpscaleJob> job(const std::string& originalURL) const;
    // The listed job with this id, or none.
    std::shared_ptr<UpscaleJob> job(const platform::Uuid& id) const;
    // Closing or tearing down a project: its jobs cancelled and dropped, a job compare target of
    // that project cleared; a clip compare target and the panel target stay.
    void cancelJobs(std::uint64_t generation) override;
    bool isListed(const platform::Uuid& job) const override;
    // Asks for the job's compare window when it is still listed and nothing is compared.
    void offerCompare(const UpscaleJob& job);

    // UpscaleJob::start's bookkeeping: the task holds its job until it ends.
    void taskStarted(const std::shared_ptr<UpscaleJob>& job);
    void taskEnded(const UpscaleJob& job);
    std::size_t runningTaskCount() const { return tasks_.size(); }

signals:
    // A job was added or removed.
    void jobsChanged();
    // A listed job's state, outcome or key prompt changed.
    void jobChanged(const platform::Uuid& job);

protected:
    // Count the receivers of jobChanged, which every progress report of every job sends.
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    void watch(UpscaleJob& job);

    UpscaleActivity& activity_;
    UpscaleJobServices& services_;
    std::vector<std::shared_ptr<UpscaleJob>> jobs_;
    std::vector<std::shared_ptr<UpscaleJob>> tasks_;
    // With nobody connected, a job's report sends nothing. A disconnection Qt reports without
    // naming the signal leaves the count as it is: it may say somebody listens when nobody
    // does, never the reverse.
    int jobChangedReceivers_ = 0;
};

}  // namespace tavlen
