#pragma once
// Whole generation runs against the service's stand-in over HTTPS: the real AI job registry,
// spend store and activity list, a poster onto the test's event loop, the stand-in's key and a
// pace of 5 ms between polls. A test makes its runs with make(inputs()) and pumps the loop until
// the job ended.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/ai/cloud/PellamGenerationRun.h"
#include "Tavlen/ai/cloud/film/PellamOfficialServices.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/tests/cloud/StandInSuite.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tavlen::testing {

class GenerationRunStandIn : public cloudtest::StandInSuite, protected AIWorkspaceParts {
protected:
    void SetUp() override {
        eventLoop();
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        out = folder_ / ("out-" + std::to_string(++counter));
        services.jobs = &jobs;
        services.workspace = &workspace;
        services.grants = &grants;
        services.projects = &registry;
        services.spend = &spend;
        services.activity = &activity;
        services.post = [](std::function<void()> fn) { MainThread::post(std::move(fn)); };
        services.readKey = [] { return PellamKeyRead(std::string(cloudtest::kStandInKey)); };
        services.api = [] { return standInAPI(); };
        services.rechargeURL = [] { return std::optional<std::string>(); };
        services.needsNormalizing = [](const std::filesystem::path&) { return false; };
        // The service's pace is 2 s at the least; the stand-in needs none.
        services.sleep = [](double, std::stop_token stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (stop.stop_requested()) throw PellamCancelled();
        };
        services.clock = [] { return std::chrono::system_clock::now(); };
        projectID = registry.shortID(registry.primary());
        // An image of 3000 bytes for every job unless a test says otherwise.
        s().control(mcpkit::JSONValue::decode(R"({"result": {"content_type": "image/png", "bytes": 3000}})"));
    }

    static PellamModel model(const std::string& limits = "{}") {
        return *PellamModel::decode(mcpkit::JSONValue::decode(R"({"id": "nano2", "kind": "image", "title": "Nano 2", "limits": )" +
                                                      limits + "}"));
    }
    PellamGenerationRun::Inputs inputs(std::string prompt = "a red fox", double credits = 6) const {
        PellamGenerationRun::Inputs in;
        in.generation.kind = PellamGenerationKind::image;
        in.generation.prompt = std::move(prompt);
        in.model = model();
        in.quote.credits = credits;
        in.quote.typicalSeconds = 30;
        in.references.mode = "images";
        in.folder = out;
        in.stem = "fox";
        in.projectID = projectID;
        in.idempotencyKey = platform::Uuid::random().toString();
        for (char& c : in.idempotencyKey) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return in;
    }
    // The run as the tool makes it: its credits counted in today's ledger first.
    std::shared_ptr<PellamGenerationRun> make(PellamGenerationRun::Inputs in) {
        const auto now = std::chrono::system_clock::now();
        spend.record(in.quote.credits, now);
        return PellamGenerationRun::make(services, std::move(in), registry.primary(), PellamReservation{in.quote.credits, now});
    }
    void pumpUntil(const std::function<bool()>& ready, int seconds = 60) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!ready() && std::chrono::steady_clock::now() < limit)
            tavlen::testing::turnEvents(10);
        ASSERT_TRUE(ready()) << "timed out";
    }
    void pumpUntilEnded(const std::shared_ptr<AIJobs::Job>& job) {
        pumpUntil([&] { return job->status != AIJobs::Status::running; });
    }
    // Runs what is posted so far (and what that posts) without waiting for anything.
    void pumpBriefly() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    double spentToday() const { return spend.spent(std::chrono::system_clock::now()); }
    // The official path's services over this fixture's projects, AI parts, jobs, spend store and
    // run services; each test adds its toolchain, account, store and clock.
    PellamOfficialServices officialServices() {
        PellamOfficialServices official;
        official.projects = &registry;
        official.workspace = &workspace;
        official.jobs = &jobs;
        official.access = &access;
        official.confirmations = &confirmations;
        official.grants = &grants;
        official.spend = &spend;
        official.run = &services;
        return official;
    }
    const mcpkit::JSONValue::Object& detail(const std::shared_ptr<AIJobs::Job>& job) const {
        static const mcpkit::JSONValue::Object none;
        return job->detail && job->detail->objectValue() ? *job->detail->objectValue() : none;
    }
    std::vector<mcpkit::JSONValue> posts() const { return s().received("POST", "/api/orvik/v1/jobs"); }
    // The link under which the stand-in serves `bytes` (uploaded through the service's own path).
    std::string served(const std::string& name, const std::string& bytes) {
        const std::filesystem::path file = folder_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return standInAPI().upload(file, "application/x-subrip", "caption", cloudtest::kStandInKey, {});
    }

    static inline int counter = 0;
    AIJobs jobs;
    OpenProjects registry;
    PellamSpendStore spend{store};
    PellamGenerationActivity activity;
    PellamGenerationServices services;
    std::string projectID;
    std::filesystem::path out;
};

}  // namespace tavlen::testing
