#pragma once
// Which open project an AI call acts on, who owns it, and the saving of a project an AI changed
// before anyone saved it. Several AI sessions and the user share the open projects; a session
// keeps a project until it closes it, and another session may take the main window's project
// over only once the owner has been quiet for five minutes. Main thread only.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/bridge/AIProjectOwnership.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "mcp-kit/MCPBridge.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class OpenProjects;
class VideoEditProject;

struct AIOpenProject {
    std::string id;
    mcpkit::MCPBridge::ProjectStamp stamp;
    bool isPrimary = false;
    bool operator==(const AIOpenProject&) const = default;
};

class AIProjectSessions {
public:
    using Clock = AIProjectOwnership::Clock;
    // How long an owner stays in charge of a project others may take over.
    static constexpr auto quietBeforeTakeover = std::chrono::seconds(300);

    AIProjectSessions(OpenProjects& registry, AIProjectOwnership& ownership, AIJobs& jobs, AIWorkspace& workspace);

    // This run's identifier (appRunID): eight upper-case hexadecimal digits, made once per process.
    static const std::string& runID();

    mcpkit::MCPBridge::ProjectStamp stamp(const VideoEditProject& project) const;
    std::vector<AIOpenProject> openProjects() const;

    // Everything the decision reads, so that it can be made without the application.
    struct ResolveInput {
        std::optional<std::string> project;
        std::optional<mcpkit::MCPBridge::ProjectStamp> stamp;
        std::string session;
        std::vector<AIOpenProject> open;
        const AIProjectOwnership* ownership = nullptr;
        Clock::time_point now;
        std::string runID;
    };
    static AIProjectResolution resolve(const ResolveInput& input);
    AIProjectResolution resolveProject(const std::optional<std::string>& project,
                                       const std::optional<mcpkit::MCPBridge::ProjectStamp>& stamp,
                                       const std::string& session) const;

    void claim(const VideoEditProject& project, const std::string& session, const std::string& client);
    void release(const VideoEditProject& project);
    std::vector<VideoEditProject*> projects(const std::string& session) const;
    bool canReuseMainWindow(const std::string& session) const;
    AIProjectResolution ownershipForOpening(const AIOpenProject& project, const std::string& session) const;
    // With eight projects open, throws the AIToolError that lists what the session may close.
    void ensureRoomForAnotherProject(const std::string& session);
    AIToolResult saveIfNeverSaved(VideoEditProject& project, AIToolResult result,
                                  const std::optional<AICallContext>& context = {}) const;
    std::optional<std::filesystem::path> saveToDefaultPlace(VideoEditProject& project,
                                                            const std::optional<AICallContext>& context = {}) const;
    static std::string defaultFileStem(const VideoEditProject& project);
    // Seconds since the owning session last called, while its ownership of this document holds.
    std::optional<double> secondsSinceOwnerCalled(const VideoEditProject& project) const;

    static std::string describe(const mcpkit::MCPBridge::ProjectStamp& stamp);
    static std::string openProjectsList(const std::vector<AIOpenProject>& open, const AIProjectOwnership& ownership,
                                        const std::string& session);

    AIWorkspace& workspace() { return workspace_; }
    AIProjectOwnership& ownership() { return ownership_; }
    const AIProjectOwnership& ownership() const { return ownership_; }
    void setClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }
    // Told of every claim (the claimed project takes the session's view mode).
    void setClaimObserver(std::function<void(const std::string& id, const std::string& session)> observer) {
        claimed_ = std::move(observer);
    }

private:
    bool quiet(const std::string& session) const;

    OpenProjects& registry_;
    AIProjectOwnership& ownership_;
    AIJobs& jobs_;
    AIWorkspace& workspace_;
    std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
    std::function<void(const std::string&, const std::string&)> claimed_;
};

}  // namespace tavlen
