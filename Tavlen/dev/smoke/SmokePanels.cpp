// The driver's panel step and its choice of the window a snapshot captures.
#include "Tavlen/dev/smoke/SmokeDriver.h"
#include "platform/text/LinuxWords.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/LibraryColumn.h"
#include "Tavlen/editor/shell/SmokeUIRequests.h"
#include "Tavlen/editor/workspace/MainWindowState.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace tavlen {

namespace {

// A sheet of `window`: a visible window of its own that belongs to it and blocks only it.
QWidget* sheetOf(QWidget* window) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The parent's window is compared, not the parent itself, so a dialog created by a widget
        // deep inside the window still counts as belonging to it.
        if (w == window || !w->isVisible() || !w->parentWidget() || w->parentWidget()->window() != window) continue;
        // Either condition is enough: a QDialog is accepted even when it isn't window-modal.
        if (w->windowModality() == Qt::WindowModal || qobject_cast<QDialog*>(w)) return w;
    }
    return nullptr;
}

// Prefers the menu bar in the given widget's own window, then the first one found in any visible
// top-level window. near may be null, and so may the result.
QMenuBar* menuBarOf(QWidget* near) {
    if (near)
        if (auto* bar = near->window()->findChild<QMenuBar*>()) return bar;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto* bar = w->findChild<QMenuBar*>()) return bar;
    return nullptr;
}

}  // namespace

// Each recognised panel name returns the same kind of confirmation, and an unknown one throws. The
// confirmation says the request was made; nothing here checks that the panel has appeared.
std::string SmokeDriver::show(const SmokeStep& step, VideoEditProject& project, QWidget* window) {
    if (!step.panel) throw SmokeScriptError("show 的 panel 不认识：nil");
    const std::string& panel = *step.panel;
    const std::string done = "摆出 " + panel;
    if (panel == "export" || panel == "subtitles" || panel == "dismiss") {
        SmokeUIRequests::shared().send(QString::fromStdString(panel));
        // Dismissing also cancels a recording setup when that service was supplied. Its absence is
        // ignored here, whereas the record panel treats a missing start service as an error.
        if (panel == "dismiss" && services_.cancelRecordingSetup) services_.cancelRecordingSetup();
        return done;
    }
    if (panel == "record") {
        if (!services_.startRecordingSetup) throw SmokeScriptError("show record：这个版本没有录屏");
        services_.startRecordingSetup(project);
        return done;
    }
    if (panel == "settings") {
        // The application menu's ", " item: the first menu of the menu bar holds it here.
        QMenuBar* bar = menuBarOf(window);
        QMenu* first = nullptr;
        if (bar)
            for (QAction* a : bar->actions())
                if (a->menu()) {
                    first = a->menu();
                    break;
                }
        QAction* item = nullptr;
        if (first)
            for (QAction* a : first->actions()) {
                const QKeySequence k = a->shortcut();
                // Compares only the key of the shortcut's last chord, not its modifiers. The
                // emptiness test must come first, or the index would be -1.
                if (!k.isEmpty() && k[k.count() - 1].key() == Qt::Key_Comma) {
                    item = a;
                    break;
                }
            }
        // One error covers a missing menu bar, a bar without menus and a menu without the item,
        // since item stays null in each case.
        if (!item) throw SmokeScriptError(platform::text::keyGlyphs("show settings：应用菜单里找不到 \u2318, 那一项"));
        item->trigger();
        return done;
    }
    if (panel == "subtitleList") {
        project.setShowsSubtitleList(true);
        return done;
    }
    static const std::string section = "section:", library = "library:";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (panel.rfind(section, 0) == 0) {
        // An unknown section name falls through to the final error instead of being ignored.
        if (const auto s = toolSectionFromRaw(panel.substr(section.size()))) {
            MainWindowState::shared().setSection(*s);
            return done;
        }
    }
    if (panel == "library:transitions" || panel == "library:filters" || panel == "library:audio") {
        // The tab name is what follows the prefix, so "library:audio" gives "audio". The choice is
        // written through the settings service.
        LibraryColumn::storeTab(services_.settings, LibraryColumn::tab(panel.substr(library.size())));
        return done;
    }
    throw SmokeScriptError("show 的 panel 不认识：" + panel.substr(0, 80));
}

// No target means the main window. A sheet or other window that can't be found throws instead of
// falling back to the main one, so a snapshot never shows the wrong window unnoticed.
QWidget* SmokeDriver::snapshotWindow(const SmokeStep& step, QWidget* window) {
    if (!step.target || *step.target == "main") return window;
    if (*step.target == "sheet") {
        if (QWidget* sheet = sheetOf(window)) return sheet;
        throw SmokeScriptError("snapshot target=sheet：主窗口上没挂着 sheet");
    }
    if (*step.target == "other") {
        // May be null, in which case the comparison below excludes nothing.
        QWidget* sheet = sheetOf(window);
        std::vector<QWidget*> candidates;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != window && w != sheet && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
                candidates.push_back(w);
        // This check also keeps front() below from being called on an empty list.
        if (candidates.empty()) throw SmokeScriptError("snapshot target=other：除主窗口外没有别的可见窗口");
        // Qt keeps no stacking order: the active window when it is one of them, else the first.
        for (QWidget* w : candidates)
            if (w == QApplication::activeWindow()) return w;
        return candidates.front();
    }
    throw SmokeScriptError("snapshot 的 target 要是 main / sheet / other");
}

}  // namespace tavlen
