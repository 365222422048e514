#pragma once
// The groups of the timeline toolbar that act on the project's switches, selection and undo
// history: the four timeline switches (magnet, snapping, linkage, follow playhead), the delete
// and detach-audio buttons, and undo/redo. Each group is a row of icon controls with no margins
// of its own; the toolbar lays the groups out. They follow the project's signals.
#include "Tavlen/media/tooltips/HelpShortcut.h"

#include <QWidget>

namespace tavlen {

class VideoEditProject;
class ToolbarIcon;
class ToolbarToggle;

class TimelineToolbarToggles : public QWidget {
    Q_OBJECT
public:
    explicit TimelineToolbarToggles(VideoEditProject& project, QWidget* parent = nullptr);
    ToolbarToggle* magnet() const { return magnet_; }
    ToolbarToggle* snapping() const { return snapping_; }
    ToolbarToggle* linkage() const { return linkage_; }
    ToolbarToggle* follow() const { return follow_; }
    void retranslate();

private:
    ToolbarToggle *magnet_, *snapping_, *linkage_, *follow_;
};

class SelectionToolbarButtons : public QWidget {
    Q_OBJECT
public:
    explicit SelectionToolbarButtons(VideoEditProject& project, QWidget* parent = nullptr);
    // One selected item that is a clip with probed sound, not audio-only and not muted.
    static bool canDetachAudio(const VideoEditProject& project);
    void detachAudio();
    ToolbarIcon* deleteButton() const { return delete_; }
    ToolbarIcon* detachButton() const { return detach_; }
    void refresh();
    void retranslate();

private:
    VideoEditProject& project_;
    ToolbarIcon *delete_, *detach_;
};

// Undo and redo act on the project's own history, which is the undo history of the window that
// shows it; the buttons follow every change of that history.
class UndoRedoToolbarButtons : public QWidget {
    Q_OBJECT
public:
    explicit UndoRedoToolbarButtons(VideoEditProject& project, QWidget* parent = nullptr);
    void undo();
    void redo();
    void noteStackChange();
    int stackChanges() const { return stackChanges_; }
    ToolbarIcon* undoButton() const { return undo_; }
    ToolbarIcon* redoButton() const { return redo_; }
    void retranslate();

private:
    VideoEditProject& project_;
    ToolbarIcon *undo_, *redo_;
    int stackChanges_ = 0;
};

}  // namespace tavlen
