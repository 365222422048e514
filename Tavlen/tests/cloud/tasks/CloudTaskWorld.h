#pragma once
// What the task list's tests stand on: a generation activity, an upscale job list with its own
// services (no spend store, a key read that always answers, a scripted pipeline) and the task
// activity over both; helpers that make media statuses and upscale jobs in every state.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/progress/CloudJobPhase.h"
#include "Tavlen/cloud/tasks/AppRunID.h"
#include "Tavlen/cloud/tasks/CloudTasksActivity.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/tests/media/MediaTestApp.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::tasktest {

inline CloudTaskOwner owner(std::uint64_t generation, std::string title = "Film") {
    return {generation, appProjectToken(generation), "p" + std::to_string(generation), std::move(title)};
}

inline std::shared_ptr<PellamMediaStatus> mediaStatus(std::uint64_t generation, std::string title = "Heron at dawn",
                                                      CloudTaskMediaKind kind = CloudTaskMediaKind::video) {
    return std::make_shared<PellamMediaStatus>("Video", std::move(title), true, owner(generation), kind, "Veo Fast");
}

// What the scripted pipeline does: it names the service's job, reports its phases, then waits
// until it is cancelled (the job then ends through its end table).
struct PipelineScript {
    std::optional<std::string> serverJobID;
    std::vector<CloudJobPhase> phases;
};

struct CloudTaskWorld {
    UpscaleActivity targets;
    UpscaleJobServices services;
    std::unique_ptr<UpscaleJobList> upscales;
    PellamGenerationActivity generations;
    std::unique_ptr<CloudTasksActivity> activity;
    PipelineScript script;

    explicit CloudTaskWorld(bool withActivity = true) {
        mediatest::app();
        services.readKey = [](bool, const std::function<void()>&) { return PellamKeyRead(std::string("pk_test")); };
        services.ffmpeg = [] { return std::optional<std::filesystem::path>(); };
        services.pipeline = [this](const UpscaleRequest&, const PellamAPI&, const std::string&,
                                   const std::optional<std::filesystem::path>&, const std::filesystem::path&,
                                   UpscaleJobServices::OnSubmitted submitted, UpscaleJobServices::OnPhase phase,
                                   UpscaleJobServices::BeforePost,
                                   std::stop_token stop, std::stop_token) -> UpscaleOutcome {
            const PipelineScript plan = script;
            if (plan.serverJobID) submitted(*plan.serverJobID);
            for (const CloudJobPhase& p : plan.phases) phase(p);
            std::mutex lock;
            std::condition_variable_any wake;
            std::unique_lock held(lock);
            wake.wait(held, stop, [] { return false; });
            throw PellamCancelled();
        };
        upscales = std::make_unique<UpscaleJobList>(targets, services);
        if (withActivity) activity = std::make_unique<CloudTasksActivity>(generations, *upscales);
    }
    ~CloudTaskWorld() {
        activity.reset();
        upscales.reset();
    }

    // A job as the AI tool makes it (nothing held: no spend store), not yet listed.
    std::shared_ptr<UpscaleJob> makeJob(std::uint64_t generation, double credits = 12, std::string title = "Harbour") {
        UpscaleRequest request;
        request.originalURL = "file:///media/" + title + ".mp4";
        request.tier.id = "topaz-starlight";
        request.tier.title = "Starlight";
        request.credits = credits;
        request.typicalSeconds = 240;
        return UpscaleJob::make(services, request, std::move(title), {}, owner(generation),
                                UpscaleJob::ApprovedByAI{PellamReservation{credits, std::chrono::system_clock::now()}});
    }
    std::shared_ptr<UpscaleJob> listedJob(std::uint64_t generation, double credits = 12) {
        auto job = makeJob(generation, credits);
        upscales->append(job);
        return job;
    }

    // Runs the main loop until `done` holds (the job's worker posts its changes there).
    static bool pumpUntil(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            tavlen::testing::turnEvents(20);
        }
        return true;
    }
    // Everything posted so far, and what that posts in turn, has run.
    static void settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();
    }
};

}  // namespace tavlen::tasktest
