/*
 * Assembles a project window with its editor and connects the editor to the application's
 * services. makeProjectWindow() creates the window first, because the editor needs the window's
 * place as its parent, and then hands the editor to wireEditor(). The exporter, recorder and
 * commands are optional, and a null one leaves its part unconnected.
 */
#include "Tavlen/app/windows/EditorWindowWiring.h"

#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/app/windows/ExportWiring.h"
#include "Tavlen/app/windows/ProjectCommands.h"
#include "Tavlen/app/windows/ProjectWindowController.h"
#include "Tavlen/app/windows/RecordingSheetsWiring.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/subtitles/SubtitlePanels.h"

#include <QLayout>

namespace tavlen {

void wireEditor(VideoEditView& editor, const EditorWiring& wiring) {
    if (wiring.exporter) attachExport(editor, *wiring.exporter);
    if (wiring.recorder) attachRecordingSheets(editor, *wiring.recorder, wiring.makeRecordingSetup);
    SubtitlePanels::attachGenerator(editor);
    // The editor is the connection's context, so Qt drops the connection when the editor is
    // destroyed and the longer-lived store does not call into it.
    QObject::connect(&AppLanguageStore::shared(), &AppLanguageStore::languageChanged, &editor,
                     &VideoEditView::retranslate);
}

ProjectWindowController* makeProjectWindow(VideoEditProject& project, OpenProjects::ClosedCallback onClosed,
                                           const EditorWiring& wiring, OpenProjects& registry) {
    auto* window = new ProjectWindowController(project, std::move(onClosed), registry);
    if (wiring.commands) wiring.commands->install(*window);
    auto* editor = new VideoEditView(project, EditorHost::projectWindow, &project.clock(), wiring.services,
                                     window->editorPlace());
    window->editorPlace()->layout()->setContentsMargins(0, 0, 0, 0);
    window->editorPlace()->layout()->addWidget(editor);
    // The editor supplies the toolbar, but the window shows it in its own toolbar area.
    window->addToolBar(editor->workbenchToolbar());
    wireEditor(*editor, wiring);
    return window;
}

}  // namespace tavlen
