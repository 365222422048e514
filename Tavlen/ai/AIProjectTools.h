#pragma once
// The tools that work on the set of open projects: get_status, open_project, new_project,
// close_project and save_project, over the open-projects registry. Main thread only.
#include "Tavlen/ai/AIJobs.h"
#include "Tavlen/ai/AIRound.h"
#include "Tavlen/ai/AIToolRouter.h"

#include <filesystem>
#include <map>
#include <string>

namespace tavlen {

class OpenProjects;
class VideoEditProject;

class AIProjectTools {
public:
    AIProjectTools(OpenProjects& registry, AIJobs& jobs, std::string runID);

    // Hands the router the projects and the bodies of these tools.
    void install(AIToolRouter& router);

    mcpkit::MCPBridge::ProjectStamp stamp(VideoEditProject& project);
    // Which session owns which project (by short id), under which stamp token.
    struct Owner {
        std::string session;
        std::string client;
        std::string token;
    };
    const std::map<std::string, Owner>& owners() const { return owners_; }

private:
    void getStatus(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    void openProject(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    void newProject(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    void closeProject(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    void saveProject(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);

    AIToolResult adopt(VideoEditProject& project, const AICallContext& context, mcpkit::JSONValue::Members fields);
    mcpkit::JSONValue summary(VideoEditProject& project);
    std::string shownIn(VideoEditProject& project);
    std::filesystem::path projectsFolder(VideoEditProject* project) const;
    bool isOwnedBy(const std::string& id, const std::string& session);

    OpenProjects& registry_;
    AIJobs& jobs_;
    AIRounds* rounds_ = nullptr;
    const std::string runID_;
    std::map<std::string, Owner> owners_;
};

// "~" expanded, relative paths taken in the current folder, "." and ".." resolved.
std::filesystem::path resolvedFileURL(const std::string& path, const std::optional<std::filesystem::path>& base = {});

}  // namespace tavlen
