#pragma once
// undo, seek and set_view: the tools that step back through a project's edits, move its playhead
// and choose whether Orvik follows the AI's work. Main thread only.
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/router/AIToolRouter.h"

#include <string>

namespace tavlen {

class OpenProjects;

class AIViewTools {
public:
    AIViewTools(OpenProjects& registry, AISession& session) : registry_(registry), session_(session) {}
    void install(AIToolRouter& router);

    AISession& session() { return session_; }

    // The session works in the background: what it opens or creates gets no window.
    bool isBackground(const std::string& session) const;
    // "visible" unless the project was set to the background.
    std::string projectView(const std::string& projectID) const;
    // A project a session claims takes the session's view mode.
    void adoptSessionView(const std::string& projectID, const std::string& session);

    static constexpr int maximumUndoSteps = 50;

private:
    OpenProjects& registry_;
    AISession& session_;
    AIToolRouter* router_ = nullptr;
};

}  // namespace tavlen
