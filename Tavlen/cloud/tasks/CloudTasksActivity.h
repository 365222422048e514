#pragma once
// The one observable object behind the cloud task list: it watches the generation activity's
// media statuses and the upscale jobs, turns every item into a summary entry with its owning
// project, and publishes the grouping the toolbar button, its panel and the project cards show.
// It republishes only when the grouping really changes; a burst of item changes within one turn
// of the main loop costs one rebuild. The application makes one and hands it to its users.
// Main thread only.
#include "Tavlen/cloud/tasks/CloudTaskChangeHooks.h"
#include "Tavlen/cloud/tasks/CloudTaskGrouping.h"

#include <QMetaObject>
#include <QObject>

#include <cstddef>
#include <memory>
#include <vector>

namespace tavlen {

class PellamGenerationActivity;
class PellamMediaStatus;
class UpscaleJob;
class UpscaleJobList;

class CloudTasksActivity : public QObject {
    Q_OBJECT
public:
    using Generations = std::vector<std::shared_ptr<PellamMediaStatus>>;
    using Upscales = std::vector<std::shared_ptr<UpscaleJob>>;

    // Subscribes to both lists and builds the first grouping at once. Both outlive this object.
    CloudTasksActivity(PellamGenerationActivity& generations, UpscaleJobList& upscales, QObject* parent = nullptr);
    ~CloudTasksActivity() override;

    const CloudTaskGrouping& grouping() const { return grouping_; }
    const Generations& generations() const { return generations_; }
    const Upscales& upscales() const { return upscales_; }

    // A new grouping of the current lists, not published (the AI's report builds its own).
    CloudTaskGrouping makeGrouping() const;
    // The entry of one item.
    static CloudTaskGrouping::Entry entry(const PellamMediaStatus& status);
    static CloudTaskGrouping::Entry entry(const UpscaleJob& job);

    // New lists from the list subscription: stored, their items subscribed to, refreshed at once.
    void observe(Generations generations, Upscales upscales);
    // An item changed: one deferred refresh for every change until it runs.
    void scheduleRefresh() {
        if (!refreshScheduled_) postRefresh();
    }
    // Rebuilds the grouping and publishes it when it changed.
    void refresh();

    // How many rebuilds ran (makeGrouping calls of refresh); for tests and the benchmark.
    std::size_t rebuildCount() const { return rebuilds_; }

signals:
    // The published grouping was replaced; read grouping().
    void groupingChanged();

private:
    PellamGenerationActivity& generationActivity_;
    UpscaleJobList& upscaleList_;
    CloudTaskGrouping grouping_;
    Generations generations_;
    Upscales upscales_;
    // The item hook's trampoline.
    static void itemChanged(void* activity) { static_cast<CloudTasksActivity*>(activity)->scheduleRefresh(); }
    void postRefresh();

    std::vector<QMetaObject::Connection> lists_;
    // One hook per media status, then one per upscale job; a burst of progress reports goes
    // through these, so they are plain calls rather than signals.
    std::vector<CloudTaskChangeHooks::Subscription> children_;
    bool refreshScheduled_ = false;
    std::size_t rebuilds_ = 0;
};

}  // namespace tavlen
