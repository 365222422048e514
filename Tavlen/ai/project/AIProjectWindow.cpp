// Showing and hiding a project's window for the AI tools.
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

#include <QPointer>
#include <QWidget>

namespace tavlen {

VideoEditProject& callProject(OpenProjects& registry, const AICallContext& context) {
    VideoEditProject* project = context.projectID ? registry.project(*context.projectID) : nullptr;
    if (!project) throw AIToolError("Not done: no project is open in Orvik. Nothing was changed.");
    return *project;
}

void presentProjectWindow(OpenProjects& registry, AISession& session, VideoEditProject& project, bool inBackground,
                          const AICallContext& context, std::function<void(std::optional<AIToolError>)> done) {
    // While the screen is recorded, no window comes forward.
    const bool busy = session.screenRecordingBusy();
    const std::string id = registry.shortID(project);
    if (&project == &registry.primary()) {
        // The main window holds the primary project; the background leaves it open.
        if (inBackground) return done(std::nullopt);
        QPointer<VideoEditProject> guard(&project);
        return session.openMainWindow(project, id, !busy, [&session, guard, id, busy, sessionID = context.session,
                                                            done = std::move(done)](std::optional<AIToolError> error) {
            if (error) return done(std::move(error));
            if (!busy && sessionID && guard) session.markShown(*sessionID, id, *guard);
            done(std::nullopt);
        });
    }
    if (inBackground) {
        // The window goes; the project stays open for the AI's work in the background.
        registry.withdrawWindow(project);
        return done(std::nullopt);
    }
    registry.showWindow(project, !busy);
    if (!busy)
        if (QWidget* window = registry.window(&project)) {
            if (window->isMinimized()) window->showNormal();
            window->show();
            window->raise();
            window->activateWindow();
        }
    done(std::nullopt);
}

}  // namespace tavlen
