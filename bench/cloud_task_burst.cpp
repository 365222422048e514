// links: TavlenCloud
// A burst on the cloud task list: 1,000 progress changes of 500 running tasks (400 media items,
// 100 upscale jobs) in 20 projects within one turn of the main loop, then that turn's deferred
// rebuild; beside it, in the same run, a single rebuild of the same grouping alone, and the same
// changes of items nobody watches. Reported as burst / rebuild (goal: at most 1.2), and the task
// list's own share of the burst (the burst less the items' own work) over the rebuild.
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/progress/CloudJobPhase.h"
#include "Tavlen/cloud/tasks/AppRunID.h"
#include "Tavlen/cloud/tasks/CloudTasksActivity.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

using namespace tavlen;

namespace {

constexpr int kProjects = 20;
constexpr int kStatuses = 400;
constexpr int kJobs = 100;
constexpr int kChanges = 1000;

CloudTaskOwner ownerOf(int project) {
    const auto generation = static_cast<std::uint64_t>(project + 1);
    std::string shortID = "p";
    shortID += std::to_string(generation);
    std::string title = "Project number ";
    title += std::to_string(generation);
    return {generation, appProjectToken(generation), std::move(shortID), std::move(title)};
}

struct Tasks {
    UpscaleActivity targets;
    UpscaleJobServices services;
    UpscaleJobList upscales{targets, services};
    PellamGenerationActivity generations;
    std::vector<std::shared_ptr<PellamMediaStatus>> statuses;
    std::vector<std::shared_ptr<UpscaleJob>> jobs;

    Tasks() {
        for (int i = 0; i < kStatuses; ++i) {
            auto status = std::make_shared<PellamMediaStatus>("Video", "Generated shot " + std::to_string(i), true,
                                                              ownerOf(i % kProjects), CloudTaskMediaKind::video,
                                                              "Veo Fast");
            status->setCredits(5 + i % 7);
            status->setPhase(CloudJobPhase::uploading(0.0), 120);
            generations.add(status);
            statuses.push_back(std::move(status));
        }
        for (int i = 0; i < kJobs; ++i) {
            UpscaleRequest request;
            request.originalURL = "file:///media/clip-" + std::to_string(i) + ".mp4";
            request.tier.title = "Starlight";
            request.credits = 40;
            auto job = UpscaleJob::make(services, request, "Clip " + std::to_string(i), {}, ownerOf(i % kProjects),
                                        UpscaleJob::ApprovedByAI{});
            upscales.append(job);
            jobs.push_back(std::move(job));
        }
    }
};

// One burst: four of every five changes are media items' transfer reports, one an upscale job's.
void changeAll(Tasks& tasks, int round, std::chrono::system_clock::time_point now) {
    for (int i = 0; i < kChanges; ++i) {
        const double fraction = static_cast<double>((round * kChanges + i) % 1000) / 1000.0;
        if (i % 5 == 4) {
            UpscaleJob& job = *tasks.jobs[static_cast<std::size_t>(i / 5) % tasks.jobs.size()];
            auto& running = std::get<UpscaleJob::Running>(job.state);
            running.progress = running.progress.moving(CloudJobPhase::uploading(fraction), now);
            if (job.changed) job.changed(job);
        } else {
            tasks.statuses[static_cast<std::size_t>(i) % tasks.statuses.size()]->setPhase(
                CloudJobPhase::uploading(fraction), std::nullopt, now);
        }
    }
}

}  // namespace

static void BM_CloudTaskBurstAgainstOneRebuild(benchmark::State& state) {
    Tasks tasks;
    CloudTasksActivity activity(tasks.generations, tasks.upscales);
    // The same items with nobody watching: what the changes cost the items themselves.
    Tasks unwatched;
    const auto now = std::chrono::system_clock::now();
    double burst = 0, single = 0, alone = 0;
    std::size_t rebuilds = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const std::size_t before = activity.rebuildCount();
        const auto t0 = std::chrono::steady_clock::now();
        changeAll(tasks, round, now);
        QCoreApplication::sendPostedEvents();
        const auto t1 = std::chrono::steady_clock::now();
        activity.refresh();
        const auto t2 = std::chrono::steady_clock::now();
        changeAll(unwatched, round, now);
        QCoreApplication::sendPostedEvents();
        const auto t3 = std::chrono::steady_clock::now();
        rebuilds += activity.rebuildCount() - before - 1;
        burst += std::chrono::duration<double>(t1 - t0).count();
        single += std::chrono::duration<double>(t2 - t1).count();
        alone += std::chrono::duration<double>(t3 - t2).count();
    }
    const double n = static_cast<double>(state.iterations());
    if (rebuilds != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a burst did not cost one rebuild");
    state.counters["burst_us"] = burst / n * 1e6;
    state.counters["rebuild_us"] = single / n * 1e6;
    state.counters["items_alone_us"] = alone / n * 1e6;
    state.counters["burst_over_rebuild"] = single > 0 ? burst / single : 0;
    // The task list's own share of the burst: the notifications it receives and its one rebuild.
    state.counters["list_share_over_rebuild"] = single > 0 ? (burst - alone) / single : 0;
}
BENCHMARK(BM_CloudTaskBurstAgainstOneRebuild)->Iterations(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
