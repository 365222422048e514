#pragma once
// The project window as the application makes it for the window tests: the project's editor
// in its window, the window's commands installed, the editor's toolbar on it.
#include "Tavlen/app/windows/ProjectCommands.h"
#include "Tavlen/app/windows/ProjectWindowController.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <QLayout>

namespace tavlen::testing {

inline OpenProjects::WindowMaker editorWindowMaker(OpenProjects& registry, ProjectCommands& commands) {
    return [&registry, &commands](VideoEditProject& project, OpenProjects::ClosedCallback onClosed) {
        auto* window = new ProjectWindowController(project, std::move(onClosed), registry);
        commands.install(*window);
        auto* editor = new VideoEditView(project, EditorHost::projectWindow, &project.clock(), {}, window->editorPlace());
        window->editorPlace()->layout()->setContentsMargins(0, 0, 0, 0);
        window->editorPlace()->layout()->addWidget(editor);
        window->addToolBar(editor->workbenchToolbar());
        return static_cast<ProjectWindowHost*>(window);
    };
}

}  // namespace tavlen::testing
