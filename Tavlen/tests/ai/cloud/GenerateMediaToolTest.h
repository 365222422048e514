#pragma once
// The fixture of the generate_media tests: the tool on the router with a fake account whose
// catalogue and prices the test sets, the real spend store, access store, confirmations, job
// registry and idempotency registry, an engine that is found at once, and a run start that
// records what it was given instead of starting a run.
#include "Tavlen/tests/ai/AIRouterToolTest.h"
#include "Tavlen/tests/ai/upscale/UpscaleFakeCloud.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/cloud/AIGenerateMediaTool.h"
#include "Tavlen/ai/cloud/PellamGenerationRequests.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavlen::testing {

class GenerateMediaToolTest : public AIRouterToolTest {
protected:
    struct Started {
        PellamGenerationRun::Inputs inputs;
        PellamReservation reservation;
        AICallContext context;
        std::string jobID;
    };

    void SetUp() override {
        AIRouterToolTest::SetUp();
        answerProjectsFromRegistry();
        tool.install(router);
        tool.setCloud(&account, &spend, &services);
        tool.setRequests(requests);
        tool.setToolchain(&toolchain);
        tool.setRunStart([this](PellamGenerationRun::Inputs inputs, VideoEditProject&, PellamReservation reservation,
                                const AICallContext& context) {
            std::shared_ptr<AIJobs::Job> job = jobs.registerJob(AIJobs::Kind::generate, context, [] {});
            started.push_back({std::move(inputs), reservation, context, job->id});
            return job;
        });
        workspace.open(folder.path().toStdString(), AICallContext{std::string("A"), "AI", std::nullopt, std::nullopt});
        account.catalogue = *PellamCatalog::decode(mcpkit::JSONValue::decode(kCatalogue));
        account.price = PellamQuote{4.26, 20.0, {}, std::nullopt};
    }

    mcpkit::JSONValue call(mcpkit::JSONValue::Object arguments) {
        return callTool("generate_media", mcpkit::JSONValue(std::move(arguments)));
    }
    mcpkit::JSONValue answered(mcpkit::JSONValue::Object arguments) {
        const mcpkit::JSONValue result = call(std::move(arguments));
        EXPECT_FALSE(isError(result)) << resultText(result);
        return payload(result);
    }
    std::string refused(mcpkit::JSONValue::Object arguments) {
        const mcpkit::JSONValue result = call(std::move(arguments));
        EXPECT_TRUE(isError(result)) << resultText(result);
        return resultText(result);
    }
    static std::string status(const mcpkit::JSONValue& answer) {
        const std::string* text = answer.stringMember("status");
        return text ? *text : "";
    }
    static std::vector<std::string> texts(const mcpkit::JSONValue* array) {
        std::vector<std::string> out;
        if (array && array->arrayValue())
            for (const mcpkit::JSONValue& entry : *array->arrayValue())
                if (entry.stringValue()) out.push_back(*entry.stringValue());
        return out;
    }
public:
    // Public, so that the cases of a table can arrange them.
    VideoEditProject& project() { return registry.primary(); }
protected:
    double spentToday() const { return spend.spent(PellamSpendStore::Clock::now()); }

    // Image: two preferred ids and a background remover. Video: two preferred ids and one that
    // is never chosen unless named. One model each of music and sound effects.
    static constexpr const char* kCatalogue = R"({"models":[
        {"id":"ideogram-remove-background","kind":"image","title":"Ideogram Cut-out","operation":"remove_background"},
        {"id":"nano2","kind":"image","title":"Nano 2"},
        {"id":"seedream5-flash","kind":"image","title":"Seedream 5 Flash"},
        {"id":"odd-video","kind":"text_to_video","title":"Odd Video"},
        {"id":"veo-pro","kind":"text_to_video","title":"Veo Pro","defaults":{"duration":6}},
        {"id":"minimax-h3","kind":"text_to_video","title":"MiniMax H3","defaults":{"duration":6}},
        {"id":"tune-1","kind":"music","title":"Tune One"},
        {"id":"sfx-1","kind":"sound_effect","title":"Effects One"}]})";

    QTemporaryDir folder;

public:
    FakePellamAccount account;
    InMemorySettingsStore spendSettings;
    PellamSpendStore spend{spendSettings};
    PellamGenerationServices services;
    PellamGenerationRequests requests;

protected:
    AIJobs jobs;
    MediaToolchain toolchain{[] {
        FFmpegRuntime runtime;
        runtime.url = "/opt/engine/ffmpeg";
        return FFmpegRuntime::Lookup{FFmpegRuntime::Found{runtime}};
    }};
    AIGenerateMediaTool tool{registry, workspace, jobs, access, confirmations};
    std::vector<Started> started;
};

}  // namespace tavlen::testing
