/*
 * Gives the activity view tests a working AI state without a bridge. AIActivityWorld owns the
 * project registry, the jobs, the rounds, the work queue and the sessions, and attaches the views
 * to them from its constructor until its destructor. A test opens projects, claims them for a
 * session and registers jobs through the helpers, then reads the views. Work that arrives through
 * the event loop is waited for with pumpUntil, which gives up after a time limit instead of
 * hanging the test.
 */
#pragma once
// The AI state the activity views read, built as the bridge builds it, over a registry of open
// projects whose windows are stand-ins.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/ai/bridge/AIProjectSessions.h"
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIWorkQueue.h"
#include "Tavlen/ai/ui/AIWorkbenchViews.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/editor/StandInProjectWindow.h"


#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <unistd.h>

namespace tavlen::testing {

// Runs the main thread's events until `done` holds; false after ten seconds.
inline bool pumpUntil(const std::function<bool()>& done) {
    // A steady clock keeps the limit right even if the system time is set while the test runs.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        // The limit is looked at after the condition has failed, so a condition that already holds
        // returns true without turning events.
        if (std::chrono::steady_clock::now() > limit) return false;
        tavlen::testing::turnEvents(20);
        // Objects given to deleteLater may otherwise outlive a nested turn of events, so their
        // deletion is delivered here and a condition can wait for widgets to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

struct AIActivityWorld : AIWorkspaceParts {
    AIActivityWorld() {
        eventLoop();
        // The process number keeps test processes that run side by side out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("orvik-ai-views-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        registry.setWindowMaker([this](VideoEditProject& p, OpenProjects::ClosedCallback closed) {
            auto& w = windows[&p];
            w = std::make_unique<StandInProjectWindow>(p, std::move(closed));
            return w.get();
        });
        // Stopping a round cancels the jobs registered to stop with that project's short ID.
        rounds.setJobCanceller([this](const std::string& id) { jobs.cancelJobs(id); });
        views.attach(sources());
    }
    ~AIActivityWorld() {
        // The views let go of the sources while those still exist; the members are destroyed after
        // this body.
        views.detach();
        // The error code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    AIActivitySources sources() { return {&registry, &session, &rounds, &jobs, &queue, &sessions}; }

    // A saved project, shown in a window of its own or open only in the background.
    VideoEditProject& openProject(const std::string& name, bool withWindow) {
        VideoEditProject* p = registry.createProject(folder / (name + ".orvik"),
                                                     withWindow ? OpenProjects::Show::behind : OpenProjects::Show::none);
        if (!p) throw std::runtime_error("the project could not be created");
        return *p;
    }
    // An AI session takes the project under its present stamp.
    void own(const VideoEditProject& project, const std::string& session = "A") {
        // The claim holds for the document generation of this moment. A test that wants a stale
        // owner claims first and starts a new generation afterwards.
        sessions.claim(project, session, "Claude Code");
    }
    const std::string id(const VideoEditProject& project) const { return registry.shortID(project); }
    // project is the one the job belongs to and stopsWith the one whose Stop cancels it. The
    // default cancel does nothing, so such a job runs on until the test ends it.
    std::shared_ptr<AIJobs::Job> job(AIJobs::Kind kind, const std::string& project, const std::string& stopsWith,
                                     std::function<void()> cancel = [] {}) {
        return jobs.registerJob(kind, AICallContext{"A", "Claude Code", project, stopsWith}, std::move(cancel));
    }

    std::filesystem::path folder;
    // Declared before the registry, so on destruction the registry goes first and the windows it
    // points to go after it.
    std::map<const VideoEditProject*, std::unique_ptr<StandInProjectWindow>> windows;
    OpenProjects registry;
    AIProjectOwnership ownership;
    AIJobs jobs;
    AIRounds rounds;
    AISession session;
    // The queue, and the sessions below, are built from members above them, so this order of
    // declaration matters.
    AIWorkQueue queue{jobs};
    AIProjectSessions sessions{registry, ownership, jobs, workspace};
    AIWorkbenchViews views;
};

}  // namespace tavlen::testing
