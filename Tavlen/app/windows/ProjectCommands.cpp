#include "Tavlen/app/windows/ProjectCommands.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "Tavlen/app/launch/AppDelegate.h"
#include "Tavlen/app/windows/MainWindowView.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/RecentProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/MenuTitle.h"
#include "Tavlen/media/tooltips/HelpShortcut.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

// "Undo" alone while there is no named step, else "Undo Edit Timeline" in the interface language.
QString stepTitle(std::string_view plain, std::string_view named, const std::string& step) {
    return step.empty() ? uiText(plain) : QString::fromStdString(localizedFormat(named, step));
}

void showEditorInMainWindow() {
    MainWindowState::shared().setSection(ToolSection::videoEdit);
    MainWindowView::open();
}

// Beside the primary while an AI client works on it, else into the primary.
void openByRecentRule(OpenProjects& registry, const fs::path& file) {
    VideoEditProject& primary = registry.primary();
    if (registry.hasRecentAIEdits(primary)) {
        QPointer<VideoEditProject> p(&primary);
        registry.openProject(file, OpenProjects::Show::front, [p, &registry](VideoEditProject* opened) {
            if (!opened && p && registry.failure) p->setNotice(*registry.failure);
        });
        return;
    }
    primary.open(file);
}
}  // namespace

bool ProjectCommands::canSave() const {
    return MainWindowState::shared().section() == ToolSection::videoEdit || registry.keyProjectWindow();
}

void ProjectCommands::install(QMainWindow& window) const {
    QMenuBar* bar = window.menuBar();
    OpenProjects* reg = &registry;
    AppDelegate* del = &delegate;
    const ProjectCommands commands = *this;

    QMenu* file = bar->addMenu(uiText("File"));
    file->addAction(uiText("New Project"), glyphKeySequence("\u2318N"), &window, [reg] {
        showEditorInMainWindow();
        reg->newProject(reg->primary());
    });
    file->addAction(uiText("Open Project…"), glyphKeySequence("\u2318O"), &window, [reg] {
        showEditorInMainWindow();
        // The panel opens the file beside the primary while an AI client works on it.
        reg->primary().presentOpenPanel();
    });
    QMenu* recent = file->addMenu(uiText("Open Recent"));
    QObject::connect(recent, &QMenu::aboutToShow, recent, [recent, reg] {
        recent->clear();
        const std::vector<fs::path> files = RecentProjects::shared().existingURLs(12);
        if (files.empty()) {
            recent->addAction(uiText("No Recent Projects"))->setEnabled(false);
            return;
        }
        for (const fs::path& f : files) {
            // File names are shown as they are, not translated.
            recent->addAction(menuTitle(f.stem().string()), recent, [reg, f] {
                showEditorInMainWindow();
                QMetaObject::invokeMethod(reg, [reg, f] { openByRecentRule(*reg, f); }, Qt::QueuedConnection);
            });
        }
    });
    file->addSeparator();
    QAction* save = file->addAction(uiText("Save"), glyphKeySequence("\u2318S"), &window,
                                    [del] { del->commandTarget().saveCommand(); });
    QAction* saveAs = file->addAction(uiText("Save As…"), glyphKeySequence("\u21E7\u2318S"), &window,
                                      [del] { del->commandTarget().presentSavePanel(); });
    auto updateSave = [commands, save, saveAs] {
        const bool on = commands.canSave();
        save->setEnabled(on);
        saveAs->setEnabled(on);
    };
    QObject::connect(&MainWindowState::shared(), &MainWindowState::sectionChanged, save, updateSave);
    QObject::connect(reg, &OpenProjects::keyProjectWindowChanged, save, updateSave);
    updateSave();
    file->addSeparator();
    const QKeySequence keys[] = {glyphKeySequence("\u23181"), glyphKeySequence("\u23182"),
                                 glyphKeySequence("\u23183"), glyphKeySequence("\u23184")};
    int i = 0;
    for (ToolSection s : {ToolSection::videoEdit, ToolSection::compress, ToolSection::burnIn, ToolSection::batchConvert}) {
        file->addAction(uiText(toolTitle(s)), keys[i++], &window, [s] {
            MainWindowState::shared().setSection(s);
            MainWindowView::open();
        });
    }
    file->addSeparator();
    if (showSettings) {
        QAction* settings = file->addAction(uiText("Settings…"), glyphKeySequence("\u2318,"), &window, showSettings);
        settings->setMenuRole(QAction::PreferencesRole);
    }
    if (quit) file->addAction(uiText("Quit Orvik"), glyphKeySequence("\u2318Q"), &window, quit);

    QMenu* edit = bar->addMenu(uiText("Edit"));
    QAction* undo = edit->addAction(uiText("Undo"), glyphKeySequence("\u2318Z"), &window, [del] {
        if (del->commandTarget().canUndo()) del->commandTarget().undo();
    });
    QAction* redo = edit->addAction(uiText("Redo"), glyphKeySequence("\u21E7\u2318Z"), &window, [del] {
        if (del->commandTarget().canRedo()) del->commandTarget().redo();
    });
    // The menu prints Ctrl+Shift+Z; Ctrl+Y is the other redo key of Linux desktops.
    redo->setShortcuts({glyphKeySequence("\u21E7\u2318Z"), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // Greyed out only while the menu shows what the target can do: a disabled action would also
    // drop its key, and the keys act on whichever project is the target when they are pressed.
    QObject::connect(edit, &QMenu::aboutToShow, edit, [del, undo, redo] {
        VideoEditProject& target = del->commandTarget();
        undo->setEnabled(target.canUndo());
        redo->setEnabled(target.canRedo());
        // Each item names the step it takes, as an undo manager titles its menu items.
        undo->setText(stepTitle("Undo", "Undo %@", target.canUndo() ? target.undoActionName() : std::string()));
        redo->setText(stepTitle("Redo", "Redo %@", target.canRedo() ? target.redoActionName() : std::string()));
    });
    QObject::connect(edit, &QMenu::aboutToHide, edit, [undo, redo] {
        undo->setEnabled(true);
        redo->setEnabled(true);
    });
    edit->addSeparator();
    edit->addAction(uiText("Cut"), glyphKeySequence("\u2318X"), &window, [del] { del->performCut(); });
    edit->addAction(uiText("Copy"), glyphKeySequence("\u2318C"), &window, [del] { del->performCopy(); });
    edit->addAction(uiText("Paste"), glyphKeySequence("\u2318V"), &window, [del] { del->performPaste(); });
    // Backspace and Delete already reach the editor's key handling; the item binds no key.
    edit->addAction(uiText("Delete"), &window, [del] { del->performDelete(); });

    // The full-screen key that the views' hints name: Linux window managers leave it to the
    // program, so the window answers it itself.
    auto* fullScreen = new QAction(&window);
    fullScreen->setObjectName("fullScreen");
    fullScreen->setShortcut(glyphKeySequence("\u2303\u2318F"));
    QObject::connect(fullScreen, &QAction::triggered, &window,
                     [w = &window] { w->setWindowState(w->windowState() ^ Qt::WindowFullScreen); });
    window.addAction(fullScreen);
}

}  // namespace tavlen
