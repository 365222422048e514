/*
 * Attaches the recording sheets to one editor and ties them to state shared by the whole
 * application: theme, interface language and the registry of projects.
 */
#include "Tavlen/app/windows/RecordingSheetsWiring.h"

#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/app/interface/AppThemeModifier.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <QDialog>

namespace tavlen {

ScreenRecordingSheets* attachRecordingSheets(VideoEditView& editor, ScreenRecordingCoordinator& recorder,
                                             ScreenRecordingSheets::SetupMaker makeSetup) {
    ScreenRecordingSheets::Services services;
    services.makeSetup = std::move(makeSetup);
    // Looked up at each call, since another project can become primary while the sheets exist.
    services.primary = [] { return &OpenProjects::shared().primary(); };
    services.prepareSheet = [](QDialog* sheet) { followAppTheme(sheet); };
    auto* sheets = ScreenRecordingSheets::attach(editor, recorder, std::move(services));
    // With the sheets as receiver, Qt drops both connections when they are destroyed.
    QObject::connect(&AppLanguageStore::shared(), &AppLanguageStore::languageChanged, sheets,
                     &ScreenRecordingSheets::retranslate);
    // A new primary project moves the recording without a target to the main window.
    QObject::connect(&OpenProjects::shared(), &OpenProjects::projectsChanged, sheets, &ScreenRecordingSheets::refresh);
    return sheets;
}

}  // namespace tavlen
