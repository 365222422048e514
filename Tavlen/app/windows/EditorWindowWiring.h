#pragma once
// What the shell puts on every editor it shows: the export sheet, the recorder's sheets, the
// subtitle generator and the interface language; and the window of a project beside the main
// window, made with its commands, its editor and the editor's toolbar.
#include "Tavlen/editor/recording/ScreenRecordingSheets.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

namespace tavlen {

class ProjectWindowController;
class ScreenRecordingCoordinator;
class VideoEditExporter;
struct ProjectCommands;

struct EditorWiring {
    EditorServices services;
    VideoEditExporter* exporter = nullptr;
    // None: the editor gets no recording sheets.
    ScreenRecordingCoordinator* recorder = nullptr;
    ScreenRecordingSheets::SetupMaker makeRecordingSetup;
    // The File and Edit menus of a project window; none: the window has no menus.
    const ProjectCommands* commands = nullptr;
};

void wireEditor(VideoEditView& editor, const EditorWiring& wiring);

ProjectWindowController* makeProjectWindow(VideoEditProject& project, OpenProjects::ClosedCallback onClosed,
                                           const EditorWiring& wiring, OpenProjects& registry = OpenProjects::shared());

}  // namespace tavlen
