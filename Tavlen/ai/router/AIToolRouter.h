// The AI tool router: the one entry for tool calls, their arguments, results, refusals, edit reports and utilities.
#pragma once
// The application's single entry for AI tool calls, on the main thread: checks the request,
// orders it behind earlier calls on the same project or session, binds the call context, runs
// the tool body and answers one tool result. Never fails the bridge call: refusals and tool
// failures become error results.
#include "Tavlen/ai/router/AIArgumentBounds.h"
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/bridge/AIProjectOwnership.h"
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "mcp-kit/MCPBridge.h"
#include "mcp-kit/MCPToolName.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {

class VideoEditProject;

class AIToolRouter {
public:
    struct Policy {
        bool serialized = false;
        bool presentsEditor = false;
        bool startsRound = false;
        static Policy of(mcpkit::MCPToolName tool);
    };

    struct Call {
        mcpkit::MCPToolName tool{};
        AIToolArguments arguments;
        Policy policy;
        mcpkit::MCPBridge::Request request;
        // The times past the bound that the body reads held to it; its answer names them as asked.
        std::vector<AIArgumentBounds::HeldTime> heldTimes;
        std::string session;
        std::string client;
        // The project the call's body works on: the one it names, else the session's latest project
        // that is still open, else the main window's. Stop on it also ends what the call starts.
        std::optional<std::string> contextProject;
    };

    struct Answer {
        mcpkit::JSONValue result;
        std::optional<mcpkit::MCPBridge::ProjectStamp> project;
    };

    using Reply = std::function<void(Answer)>;
    // A body ends once, with a result or an error, now or later (the event loop keeps running).
    using BodyEnd = std::variant<AIToolResult, AIToolError>;
    using Done = std::function<void(BodyEnd)>;
    // Runs on the main thread; may also throw instead of calling `done`.
    using Body = std::function<void(const Call&, const AICallContext&, Done done)>;

    // What the router needs of the open projects.
    struct Projects {
        std::function<std::optional<std::string>()> mainProjectID;
        std::function<bool(const std::string& id)> isOpen;
        std::function<std::optional<mcpkit::MCPBridge::ProjectStamp>(const std::string& id)> stamp;
        // The project itself, for its round; nothing in tests that run without projects.
        std::function<VideoEditProject*(const std::string& id)> project;
        // Settles the project of a call that touches one (by its "project" argument, the request's
        // stamp and the session); without it only the open set is checked.
        std::function<AIProjectResolution(const std::optional<std::string>& project,
                                          const std::optional<mcpkit::MCPBridge::ProjectStamp>& stamp,
                                          const std::string& session)>
            resolve;
        // Makes the calling session the owner of a project that had none.
        std::function<void(const std::string& id, const std::string& session, const std::string& client)> claim;
        // After a call changed the project: saves it when it never was, noting where in the result.
        std::function<AIToolResult(const AICallContext& context, AIToolResult result)> saveIfNeverSaved;
        // Before a tool that presents the editor: makes the project's editor show, then calls back
        // once, with the error that stops the call or with nothing.
        std::function<void(const std::string& id, const std::string& session,
                           std::function<void(std::optional<AIToolError>)> then)>
            present;
        // The project a call must act on whatever its session had (the add of a recording found at
        // launch lands on the main window's project); none for every other call.
        std::function<std::optional<std::string>(mcpkit::MCPToolName tool, const mcpkit::JSONValue& arguments)>
            settled = {};
    };

    AIToolRouter();

    void setProjects(Projects projects) { projects_ = std::move(projects); }
    // Told once of every call whose body ran, as it ends: whether it ended well (neither a
    // failure nor an error result).
    void setCallEnded(std::function<void(const Call& call, bool succeeded)> ended) { callEnded_ = std::move(ended); }
    void setBody(mcpkit::MCPToolName tool, Body body);

    // `onStart` is called once, just before the call's work begins; false means the helper gave
    // up on the call and it is answered without running.
    void handleToolCall(const mcpkit::MCPBridge::Request& request, std::function<bool()> onStart, Reply reply);

    // The short id of the project a session opened last, if any.
    std::optional<std::string> lastOpened(const std::string& session) const;
    // The projects the session opened that are still open, in opening order.
    std::vector<std::string> openedProjects(const std::string& session) const;
    std::optional<std::chrono::steady_clock::time_point> lastCall(const std::string& session) const;
    AIRounds& rounds() { return rounds_; }
    AIProjectOwnership& ownership() { return ownership_; }
    void setClock(std::function<std::chrono::steady_clock::time_point()> now) { now_ = std::move(now); }

    static bool callUsesProject(mcpkit::MCPToolName tool, const mcpkit::JSONValue& arguments);
    // record_screen's arguments ask to add a recording that waits for a decision.
    static bool addsAnUnfinishedRecording(const mcpkit::JSONValue& arguments);
    static std::string clientDisplayName(std::string_view client);
    // The answer of a tool whose body comes with a later part of the application.
    static AIToolError notAvailable(mcpkit::MCPToolName tool);

    static constexpr std::string_view droppedText = "Not done: the AI helper stopped waiting for this call.";

private:
    struct Tail;
    void runSerialized(std::shared_ptr<Call> call, std::function<bool()> onStart, Reply reply);
    void chain(std::shared_ptr<Call> call, std::vector<std::string> keys, std::function<bool()> onStart, Reply reply);
    void runToolCall(const std::shared_ptr<Call>& call, const std::function<bool()>& onStart, Reply reply);
    std::optional<std::string> projectArgument(const Call& call) const;
    std::string mainProject() const;
    std::string keyProject(const std::string& session) const;

    Projects projects_;
    std::function<void(const Call&, bool)> callEnded_;
    AIRounds rounds_;
    std::array<Body, mcpkit::kToolCount> bodies_;
    std::map<std::string, std::shared_ptr<Tail>, std::less<>> tails_;
    AIProjectOwnership ownership_;
    std::function<std::chrono::steady_clock::time_point()> now_ = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace tavlen
