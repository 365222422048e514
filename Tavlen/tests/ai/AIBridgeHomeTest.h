#pragma once
// The fixture of the tests that talk to a bridge wired as the application wires it: a home and
// a private runtime folder of the test's own (HOME and XDG_RUNTIME_DIR point there until the
// test ends), the bridge on the socket that home gives, and calls to it over that socket.
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include "Tavlen/ai/AIBridgeService.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>

namespace tavlen::testing {

class AIBridgeHomeTest : public ::testing::Test {
protected:
    // `root` is /tmp/<prefix>-<pid>-<n>. Short: a socket path past the unix limit falls back to
    // one shared name, which tests running side by side would then fight over.
    void makeHome(const std::string& prefix) {
        eventLoop();
        static int made = 0;
        root = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        std::filesystem::remove_all(root);
        home = root / "home";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(root / "run");
        ::chmod((root / "run").c_str(), 0700);
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR"})
            if (const char* value = std::getenv(name)) saved[name] = value;
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    }
    void startBridge(ScreenRecordingCoordinator* recorder = nullptr) {
        AIAppSettings settings;
        settings.store = &store;
        bridge = makeAIBridgeService(registry, {}, settings, recorder);
        bridge->start();
        socket = mcpkit::MCPBridge::socketPath("com.tavlen.Tavlen", home.string());
    }
    void TearDown() override {
        if (bridge) bridge->stop();
        bridge.reset();
        for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR"})
            if (!saved.contains(name)) ::unsetenv(name);
        if (!root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    }

    mcpkit::JSONValue call(const std::string& tool, mcpkit::JSONValue arguments, const std::string& client = "claude-code",
                           const std::string& session = "A") {
        const mcpkit::MCPBridge::Request request(tool + "-" + std::to_string(++calls), tool, std::move(arguments), client, {},
                                                 session);
        auto response = testing::call(socket, request);
        EXPECT_TRUE(response) << tool;
        return response ? response->result : mcpkit::JSONValue();
    }

    // The text of a refusal; the test fails when the call was not refused.
    std::string refusal(const std::string& tool, mcpkit::JSONValue arguments) {
        const mcpkit::JSONValue result = call(tool, std::move(arguments));
        EXPECT_TRUE(isError(result)) << resultText(result);
        return resultText(result);
    }

    std::filesystem::path root, home;
    std::map<std::string, std::string> saved;
    InMemorySettingsStore store;
    OpenProjects registry;
    std::unique_ptr<AIBridgeService> bridge;
    std::string socket;
    int calls = 0;
};

}  // namespace tavlen::testing
