#pragma once
// undo, seek and set_view: the tools that step back through a project's edits, move its playhead
// and choose whether Orvik follows the AI's work. Main thread only.
#include "Tavlen/ai/AIToolRouter.h"

#include <map>
#include <string>

namespace tavlen {

class OpenProjects;

class AIViewTools {
public:
    explicit AIViewTools(OpenProjects& registry) : registry_(registry) {}
    void install(AIToolRouter& router);

    // "visible" or "background", by project short id and by session.
    const std::map<std::string, std::string>& projectViews() const { return projectViews_; }
    const std::map<std::string, std::string>& sessionViews() const { return sessionViews_; }

    // The session works in the background: what it opens or creates gets no window.
    bool isBackground(const std::string& session) const;
    // "visible" unless the project was set to the background.
    std::string projectView(const std::string& projectID) const;
    // A project a session claims takes the session's view mode.
    void adoptSessionView(const std::string& projectID, const std::string& session);

    static constexpr int maximumUndoSteps = 50;

private:
    OpenProjects& registry_;
    AIToolRouter* router_ = nullptr;
    std::map<std::string, std::string> projectViews_;
    std::map<std::string, std::string> sessionViews_;
};

}  // namespace tavlen
