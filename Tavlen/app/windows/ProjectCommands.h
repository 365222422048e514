#pragma once
// The menu bar of the main window and of every project window: the project commands (new,
// open, recent, save), the tool sections, Settings and Quit in File; Undo, Redo, Cut, Copy,
// Paste and Delete in Edit, and the full-screen key. The keys are written in glyphs and shown as
// the desktop names them (the one key renderer): ⇧⌘S is Ctrl+Shift+S, ⌃⌘F is F11.
#include <functional>

class QMainWindow;

namespace tavlen {

class AppDelegate;
class OpenProjects;

struct ProjectCommands {
    OpenProjects& registry;
    AppDelegate& delegate;
    std::function<void()> showSettings;
    std::function<void()> quit;

    // Save and Save As… are enabled while the editor is shown or a project window is key.
    bool canSave() const;
    void install(QMainWindow& window) const;
};

}  // namespace tavlen
