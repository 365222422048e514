#pragma once
// The fixture the AI tool tests share: a tool router on an open-projects registry, with the
// workspace (read grants, access store, confirmations) that the tools check paths against. A
// test installs its tool on `router` and calls it as session "A".
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"

#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tavlen::testing {

class AIRouterToolTest : public ::testing::Test, protected AIWorkspaceParts {
protected:
    AIRouterToolTest() {
        // As the application wires it: agreements are remembered once their call ended well.
        router.setCallEnded([this](const AIToolRouter::Call& call, bool succeeded) {
            workspace.settleGrants(call.arguments, succeeded);
        });
    }
    void SetUp() override { eventLoop(); }

    // The router's project questions answered from the registry, whose primary project is the
    // main one.
    void answerProjectsFromRegistry() {
        AIToolRouter::Projects projects;
        projects.mainProjectID = [this]() -> std::optional<std::string> { return registry.shortID(registry.primary()); };
        projects.isOpen = [this](const std::string& id) { return registry.project(id) != nullptr; };
        projects.project = [this](const std::string& id) { return registry.project(id); };
        router.setProjects(std::move(projects));
    }

    // One call of `tool`, with the main thread's events run until it answers (`limit` at most).
    mcpkit::JSONValue callTool(const std::string& tool, mcpkit::JSONValue arguments,
                               std::chrono::seconds limit = std::chrono::seconds(60)) {
        mcpkit::MCPBridge::Request request("1", tool, std::move(arguments), {}, {}, std::string("A"));
        auto answer = std::make_shared<std::optional<AIToolRouter::Answer>>();
        router.handleToolCall(request, [] { return true; }, [answer](AIToolRouter::Answer a) { *answer = std::move(a); });
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!*answer && std::chrono::steady_clock::now() < end) tavlen::testing::turnEvents(20);
        EXPECT_TRUE(*answer);
        return *answer ? (*answer)->result : mcpkit::JSONValue();
    }

    // The JSON object an answer's text holds (an empty one, and a failure, when it holds none).
    static mcpkit::JSONValue payload(const mcpkit::JSONValue& result) {
        const std::string text = resultText(result);
        EXPECT_TRUE(text.starts_with("{")) << text;
        return text.starts_with("{") ? mcpkit::JSONValue::decode(text) : mcpkit::JSONValue::object({});
    }

    OpenProjects registry;
    AIToolRouter router;
};

}  // namespace tavlen::testing
