#pragma once
// What the cloud task views' tests share: open projects whose windows are stand-ins, the
// generation activity and the upscale job list of their own, the task activity over both, a
// clock the test sets, and the items a test lists in them.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/cloud/tasks/CloudTasksActivity.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskViewServices.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/tests/editor/StandInProjectWindow.h"
#include "Tavlen/tests/media/MediaTestApp.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavlen::tasktest {

// Runs the main thread's events until `done` holds; false after ten seconds.
inline bool pumpUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        tavlen::testing::turnEvents(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Runs what is queued now (the activity's deferred refresh, later deletions).
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct TaskWorld {
    using Clock = std::chrono::system_clock;

    TaskWorld() {
        mediatest::app();
        folder = std::filesystem::temp_directory_path() /
                 ("orvik-cloud-task-views-" + std::to_string(::getpid()) + "-" + std::to_string(++made()));
        std::filesystem::create_directories(folder);
        registry.setWindowMaker([this](VideoEditProject& p, OpenProjects::ClosedCallback closed) {
            auto& w = windows[&p];
            w = std::make_unique<testing::StandInProjectWindow>(
                p, std::move(closed), [this](VideoEditProject& shownProject) { shown.push_back(&shownProject); });
            return w.get();
        });
    }
    ~TaskWorld() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    static int& made() {
        static int count = 0;
        return count;
    }

    CloudTaskViewServices services() {
        return {&activity, &generations, &upscales, &registry, [this] { return now; }};
    }

    // A saved project, shown in a window of its own or open only in the background.
    VideoEditProject& openProject(const std::string& name, bool withWindow) {
        VideoEditProject* p = registry.createProject(folder / (name + ".orvik"),
                                                     withWindow ? OpenProjects::Show::behind : OpenProjects::Show::none);
        if (!p) throw std::runtime_error("the project could not be created");
        return *p;
    }
    CloudTaskOwner owner(const VideoEditProject& project) { return CloudTaskOwner::of(project, registry.shortID(project)); }

    // A generation's media status, listed.
    std::shared_ptr<PellamMediaStatus> status(const VideoEditProject& project, const std::string& title,
                                              CloudTaskMediaKind kind = CloudTaskMediaKind::video,
                                              const std::string& model = "Veo 3") {
        auto made = std::make_shared<PellamMediaStatus>("Video", title, false, owner(project), kind, model);
        generations.add(made);
        return made;
    }
    std::shared_ptr<PellamMediaStatus> status(const CloudTaskOwner& owner, const std::string& title) {
        auto made = std::make_shared<PellamMediaStatus>("Video", title, false, owner, CloudTaskMediaKind::video, "Veo 3");
        generations.add(made);
        return made;
    }

    // An upscale job of the panel, listed and not started (it runs in the preparing phase).
    std::shared_ptr<UpscaleJob> job(const VideoEditProject& project, const std::string& title, double credits = 30) {
        UpscaleRequest request;
        request.originalURL = "file:///tmp/" + title + ".mov";
        request.tier.id = "topaz-starlight";
        request.tier.title = "Topaz Starlight";
        request.tier.targets = {UpscaleTarget::p1080};
        request.credits = credits;
        request.typicalSeconds = 180;
        auto made = UpscaleJob::make(upscaleServices, request, title, {}, owner(project), UpscaleJob::ApprovedInPanel{});
        upscales.append(made);
        return made;
    }
    // Puts a listed job into a state, as its task would, and tells the list.
    static void setState(UpscaleJob& job, UpscaleJob::State state, std::optional<UpscaleOutcome> outcome = {}) {
        job.state = std::move(state);
        if (outcome) job.outcome = std::move(outcome);
        if (job.changed) job.changed(job);
    }

    std::filesystem::path folder;
    std::map<const VideoEditProject*, std::unique_ptr<testing::StandInProjectWindow>> windows;
    // Every project a window was shown for (made, or brought to the front), in order.
    std::vector<VideoEditProject*> shown;
    OpenProjects registry;
    Clock::time_point now = Clock::time_point(std::chrono::seconds(1'800'000'000));
    PellamGenerationActivity generations;
    UpscaleActivity targets;
    UpscaleJobServices upscaleServices;
    UpscaleJobList upscales{targets, upscaleServices};
    CloudTasksActivity activity{generations, upscales};
};

}  // namespace tavlen::tasktest
