#pragma once
// One quoted official film shot, ready to be posted: a saved project whose production plan
// authored shot 2 of 3 (its first frame an extracted anchor PNG), registered with the given open
// projects, a cloud account that answers a fixed account id and key, the official services
// around them, and the operation as the submission would hand it to the run.
#include "Tavlen/ai/cloud/film/PellamOfficialGenerateTool.h"
#include "Tavlen/ai/cloud/film/PellamOfficialOperation.h"
#include "Tavlen/ai/cloud/film/PellamOfficialServices.h"
#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"
#include "Tavlen/ai/film/AIFilmProductionCapture.h"
#include "Tavlen/ai/upscale/PellamAccount.h"
#include "Tavlen/cloud/film/PellamOfficialRecovery.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/tests/ai/cloud/film/OfficialShotRequest.h"
#include "Tavlen/tests/ai/film/AIFilmBoundPlanFixture.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "core/film/StoredFilmProduction.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::testing {

// The account as the official steps read it: a verified account id and a key read afresh from
// the key store, answered on the next turn of the event loop after `meanwhile` ran.
class OfficialAccountFake : public PellamAccount {
public:
    std::string key = "pk_test_standin_key_1";
    std::optional<std::string> id = std::string("acct-official-1");
    std::function<void()> meanwhile;  // while a key is being read
    int keyReads = 0;

    void reset() {
        key = "pk_test_standin_key_1";
        id = std::string("acct-official-1");
        meanwhile = nullptr;
        keyReads = 0;
    }

    bool hasKey() const override { return true; }
    std::optional<std::string> accountID() const override { return id; }
    void readKey(bool, Answer<std::string> done) override {
        ++keyReads;
        MainThread::post([this, done = std::move(done)] {
            if (meanwhile) std::exchange(meanwhile, nullptr)();
            done(key);
        });
    }
    void quote(const PellamJobRequest&, const std::string&, Answer<PellamQuote> done) override {
        done(Failure{"no quote in these tests"});
    }
    void models(const std::string&, Answer<PellamCatalog> done) override { done(Failure{"no catalogue in these tests"}); }
    std::optional<std::string> rechargeURL() const override { return std::nullopt; }
};

class OfficialOperationBench {
public:
    using Bench = boundplan::Bench;

    OfficialOperationBench(OpenProjects& projects, AIWorkspaceParts& parts, const std::filesystem::path& folder)
        : projects_(projects), folder_(folder) {
        parts.access.setMode(AIAccessMode::full);
        anchorImage = officialshot::anchorSecondShot(bench);
        shots = bench.shots();
        references = {officialshot::firstFrameReference(anchorImage)};
        catalog = officialshot::filmCatalog();
        official.projects = &projects;
        official.workspace = &parts.workspace;
        official.access = &parts.access;
        official.confirmations = &parts.confirmations;
        official.grants = &parts.grants;
        official.account = &account;
        openSaved();
    }
    ~OfficialOperationBench() { close(); }
    OfficialOperationBench(const OfficialOperationBench&) = delete;
    OfficialOperationBench& operator=(const OfficialOperationBench&) = delete;

    static filmplan::Story anchoredStory() {
        filmplan::Story story = filmplan::story(3);
        story.renders[1] = boundplan::frameRender(1, true, false);
        return story;
    }

    // A saved project holding the plan, open in the registry.
    void openSaved() {
        close();
        project = quietProject();
        startQuietly(*project, [&](TimelineState& s) {
            s = bench.timeline;
            s.production = StoredFilmProduction::of(bench.plan);
        });
        project->setDocumentURL(folder_ / "Projects/film.orvik");
        projects_.add(project.get());
    }
    // Taken out of the open projects (the object stays until close()).
    void takeOutOfOpenProjects() { projects_.remove(project.get()); }
    void close() {
        if (!project) return;
        pumpUntil([&] { return project->pendingWork() == 0; });
        projects_.remove(project.get());
        project.reset();
    }
    std::string projectID() const { return projects_.shortID(*project); }

    // Shot 2's official request as quoted and then submitted: its film and render, the recipe
    // pin, both seams acknowledged, a credit ceiling and the key.
    PellamJobRequest submittedRequest(const std::string& idempotencyKey, double maxCredits) const {
        const auto& shot = shots.at(1);
        PellamJobRequest request = officialshot::requestOf(shot, idempotencyKey);
        request.recipePin = "pin-official-1";
        request.seamReview = PellamSeamReview{"seam-previous-1", "seam-next-1"};
        request.maxCredits = maxCredits;
        return request;
    }

    // The operation as quoted now: scope, sources and production evidence of the project as it
    // is, expiring in 15 minutes.
    PellamOfficialOperation quoted(const std::string& idempotencyKey = "5b0e2f5e-7d8a-4c1e-b0a4-2f3a9d6c7e10",
                                   double maxCredits = 6,
                                   std::shared_ptr<PellamOfficialRecovery> recovery = nullptr) const {
        PellamOfficialOperation operation;
        operation.request = submittedRequest(idempotencyKey, maxCredits);
        operation.key = account.key;
        operation.scope = PellamOfficialGenerateTool::scope(official, *project, account.key);
        operation.recovery = std::move(recovery);
        operation.expiresAt = std::chrono::system_clock::now() + std::chrono::minutes(15);
        operation.sources = PellamOfficialGenerateTool::sourcesJSON(references);
        const AIFilmProductionCapture::Capture c = AIFilmProductionCapture::capture(*project);
        operation.authority = AIFilmProductionCapture::checkOfficialRequest(
            shots.at(1).film, shots.at(1).render, c.evaluation, c.generation, catalog, bench.readable, operation.sources);
        operation.catalog = catalog;
        return operation;
    }

    Bench bench{anchoredStory()};
    std::vector<AIFilmProductionGraph::Shot> shots;
    std::filesystem::path anchorImage;
    std::vector<PellamReference> references;
    PellamCatalog catalog;
    OfficialAccountFake account;
    PellamOfficialServices official;
    std::unique_ptr<VideoEditProject> project;

private:
    OpenProjects& projects_;
    std::filesystem::path folder_;
};

}  // namespace tavlen::testing
