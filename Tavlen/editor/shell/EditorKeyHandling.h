#pragma once
// The editor's single keys and Ctrl shortcuts for the timeline, active while the editor's window
// is active even when no timeline view has the keyboard focus, never taking a key from a text
// field: Space plays and pauses, Return/Enter/Home go to the start, Backspace/Delete delete the
// selection, V hides or shows it, M adds a marker, A and B choose the select and split tools,
// Ctrl+A and Shift+Ctrl+A select everything and nothing, Ctrl+Down/Up make the rows taller or
// shorter. Linux spells the Mac's Command as Ctrl, its Control as Meta and its Option as Alt.
// The one exception: in a text field of the inspector the undo and redo keys step the
// project's history, never the field's own.
//
// One application-wide event filter per shown editor plays the part of a local key monitor: it
// sees each key before the focused widget and the window's menu shortcuts, and acts only on keys
// of its own editor's window.
#include <QObject>
#include <QPointF>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace tavlen {

class PlayerClock;
class VideoEditProject;

enum class EditorKeyAction {
    pass,            // the key goes on as usual
    consume,         // the key is swallowed and nothing happens (Space on an empty timeline)
    selectAll,
    clearSelection,
    rowsTaller,
    rowsShorter,
    deleteSelection,
    goToStart,
    togglePlayback,
    toggleHidden,
    selectTool,
    splitTool,
    addMarker,
    undo,  // the project's, from a text field of the inspector
    redo,
};

class EditorKeyHandling {
public:
    struct Context {
        VideoEditProject* project = nullptr;
        PlayerClock* clock = nullptr;
        // The window that shows this editor; the timeline's window, when one is registered for
        // the project, is preferred.
        std::function<QWidget*()> editorWindow;
        // Whether this editor is the main window's.
        bool inMainWindow = true;
        // A subtitle line's text being typed keeps every key.
        std::function<bool()> hasSubtitleDraft;
    };

    // What a key-down does; `eventWindow` is the window the key was sent to (may be null) and
    // `focus` the widget with the keyboard focus.
    static EditorKeyAction decide(const Context& context, const QKeyEvent& event, const QWidget* eventWindow,
                                  const QWidget* focus);
    // Carries an action out; `pointer` is the mouse pointer in the live timeline's viewport.
    static void perform(const Context& context, EditorKeyAction action, std::optional<QPointF> pointer);
    // True for widgets that edit text (line edits, text views, spin boxes, editable combo boxes).
    static bool isTextInput(const QWidget* widget);
    // The undo or redo action of a key: Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y and the platform's own
    // undo and redo keys; none for any other key.
    static std::optional<EditorKeyAction> historyAction(const QKeyEvent& event);
    // The window this project's keys belong to.
    static QWidget* keyWindow(const Context& context);
};

// The installed monitor of one editor.
class EditorKeyMonitor : public QObject {
    Q_OBJECT
public:
    explicit EditorKeyMonitor(EditorKeyHandling::Context context, QObject* parent = nullptr);
    ~EditorKeyMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EditorKeyHandling::Context context_;
};

}  // namespace tavlen
