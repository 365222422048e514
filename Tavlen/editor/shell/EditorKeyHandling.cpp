/*
 * Maps key events to editor actions and carries them out. EditorKeyMonitor filters the events of
 * the application, asks decide what a key means for the event's window and the focused widget, and
 * passes a key press with an action on to perform. A key can arrive first as a shortcut override,
 * which is only claimed, and then as the key press that acts, so decide has to answer both alike
 * and change nothing itself. perform dereferences the context's project and clock and depends on
 * decide having found them set.
 */
#include "Tavlen/editor/shell/EditorKeyHandling.h"

#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/inspector/fields/ScrubbableNumberField.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/timelineview/TimelineZoomController.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/toolbar/ClockPlayback.h"
#include "Tavlen/editor/toolbar/ProjectTimelineZoom.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tavlen {

// A read-only QTextEdit or QPlainTextEdit does not count, so editor keys still work with the focus
// in one. A QLineEdit or spin box counts even when it is read-only.
bool EditorKeyHandling::isTextInput(const QWidget* w) {
    if (!w) return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    // A widget that takes typed text of its own (an inline editor drawn on a canvas) says so.
    return w->testAttribute(Qt::WA_InputMethodEnabled) && w->property("editsText").toBool();
}

std::optional<EditorKeyAction> EditorKeyHandling::historyAction(const QKeyEvent& event) {
    // The platform's own bindings are tried first, then fixed Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y for
    // platforms that bind other keys. The comparison with `held` is exact, so Ctrl+Alt+Z is no
    // match by it, while the keypad flag is masked out beforehand.
    if (event.matches(QKeySequence::Redo)) return EditorKeyAction::redo;
    if (event.matches(QKeySequence::Undo)) return EditorKeyAction::undo;
    const Qt::KeyboardModifiers held =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event.key() == Qt::Key_Z && held == Qt::ControlModifier) return EditorKeyAction::undo;
    if (event.key() == Qt::Key_Z && held == (Qt::ControlModifier | Qt::ShiftModifier)) return EditorKeyAction::redo;
    if (event.key() == Qt::Key_Y && held == Qt::ControlModifier) return EditorKeyAction::redo;
    return std::nullopt;
}

namespace {

bool inInspector(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (qobject_cast<const VideoEditInspectorView*>(w)) return true;
    return false;
}

}  // namespace

QWidget* EditorKeyHandling::keyWindow(const Context& context) {
    if (TimelineScrollGeometry* g = TimelineScrollGeometry::registered(context.project))
        if (QAbstractScrollArea* area = g->scrollArea()) return area->window();
    // No timeline shown yet: the editor's own window, where the timeline will sit.
    return context.editorWindow ? context.editorWindow() : nullptr;
}

// The order of the checks matters: window, text input, subtitle draft, then the keys. With the key
// tests above the text check, typing a "b" into a field would switch to the split tool.
EditorKeyAction EditorKeyHandling::decide(const Context& context, const QKeyEvent& event, const QWidget* eventWindow,
                                          const QWidget* focus) {
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) return EditorKeyAction::pass;
    if (!context.project || !context.clock) return EditorKeyAction::pass;
    const QWidget* own = keyWindow(context);
    // An event window must be the editor's own. Without one, the key is considered only while the
    // editor has no window either.
    if (eventWindow) {
        if (!own || own != eventWindow) return EditorKeyAction::pass;
    } else if (own) {
        return EditorKeyAction::pass;
    }
    if (isTextInput(focus)) {
        // A number field holds its typing until it is left, so its own undo takes back what was
        // typed and records nothing. The inspector's other fields write every change at once:
        // their own undo would record the restored text as one more project step and leave Redo
        // with nothing, so there the keys step the project's one history.
        if (inInspector(focus) && !qobject_cast<const ScrubbableNumberField*>(focus))
            if (const std::optional<EditorKeyAction> history = historyAction(event)) return *history;
        return EditorKeyAction::pass;
    }
    if (context.hasSubtitleDraft && context.hasSubtitleDraft()) return EditorKeyAction::pass;

    const Qt::KeyboardModifiers held =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event.key();
    const bool empty = context.project->state().isEmpty();
    if (key == Qt::Key_A && held == Qt::ControlModifier) return EditorKeyAction::selectAll;
    if (key == Qt::Key_A && held == (Qt::ShiftModifier | Qt::ControlModifier)) return EditorKeyAction::clearSelection;
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && held == Qt::ControlModifier && !empty)
        return key == Qt::Key_Down ? EditorKeyAction::rowsTaller : EditorKeyAction::rowsShorter;
    // From here on Shift is the only one of the four modifiers that can be held. Ctrl+Z with no
    // text input focused also passes here, since undo and redo are returned only for inspector
    // fields.
    if (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return EditorKeyAction::pass;

    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        return context.project->selection().isEmpty() ? EditorKeyAction::pass : EditorKeyAction::deleteSelection;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Home) && context.inMainWindow && !empty)
        return EditorKeyAction::goToStart;

    // The character of the key ignoring Shift: the typed text, or the key itself for keys that
    // type nothing under a modifier.
    QString text = event.text().toLower();
    // Qt's key codes from space to tilde equal their ASCII characters, with letters in upper case,
    // so Key_V becomes "V" and then "v". Shift+V ends up the same through event.text().
    if (text.isEmpty() && key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) text = QChar(key).toLower();
    if (text.isEmpty()) return EditorKeyAction::pass;
    // In an empty project the space key is taken without doing anything, so it does not reach the
    // focused widget, where it could press a button.
    if (text == QLatin1String(" ")) return empty ? EditorKeyAction::consume : EditorKeyAction::togglePlayback;
    if (text == QLatin1String("v")) return EditorKeyAction::toggleHidden;
    if (text == QLatin1String("a")) return EditorKeyAction::selectTool;
    if (text == QLatin1String("b")) return EditorKeyAction::splitTool;
    if (text == QLatin1String("m")) return EditorKeyAction::addMarker;
    return EditorKeyAction::pass;
}

void EditorKeyHandling::perform(const Context& context, EditorKeyAction action, std::optional<QPointF> pointer) {
    VideoEditProject& project = *context.project;
    PlayerClock& clock = *context.clock;
    switch (action) {
    case EditorKeyAction::pass:
    case EditorKeyAction::consume: return;
    case EditorKeyAction::selectAll: ProjectItemCommands::selectAll(project); return;
    case EditorKeyAction::clearSelection: project.clearSelection(); return;
    case EditorKeyAction::rowsTaller:
        ProjectTimelineZoom::zoomRows(project, TimelineZoomController::rowsGrow, pointer);
        return;
    case EditorKeyAction::rowsShorter:
        ProjectTimelineZoom::zoomRows(project, TimelineZoomController::rowsShrink, pointer);
        return;
    case EditorKeyAction::deleteSelection: project.deleteSelection(); return;
    case EditorKeyAction::goToStart:
        // Clock and project are each given the new time, and both are set before wentToStart is
        // emitted, so its receivers do not find one of them at the old position.
        clock.seek(0);
        project.setPlayheadTime(0);
        emit clock.wentToStart();
        return;
    case EditorKeyAction::togglePlayback: clock.togglePlayback(); return;
    case EditorKeyAction::toggleHidden: project.toggleHiddenSelection(); return;
    case EditorKeyAction::selectTool: project.setActiveTool(TimelineTool::select); return;
    case EditorKeyAction::splitTool: project.setActiveTool(TimelineTool::split); return;
    case EditorKeyAction::undo:
    case EditorKeyAction::redo:
        // Typing not yet committed is dropped, so that leaving the field records nothing.
        if (auto* field = qobject_cast<ScrubbableNumberField*>(QApplication::focusWidget())) field->abandonEditing();
        if (action == EditorKeyAction::undo)
            project.undo();
        else
            project.redo();
        return;
    case EditorKeyAction::addMarker: {
        // The project takes the clock's time before the command runs; in the other order the
        // command would work with whatever playhead was set earlier.
        project.setPlayheadTime(clock.time());
        ClockPlayback playback(clock, project);
        ProjectItemCommands::addMarkerAtPlayhead(project, playback);
        return;
    }
    }
}

EditorKeyMonitor::EditorKeyMonitor(EditorKeyHandling::Context context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {
    // On the application object the filter also sees keys meant for other windows, which is why
    // decide compares the windows.
    qApp->installEventFilter(this);
}

EditorKeyMonitor::~EditorKeyMonitor() {
    // qApp is null once the application object is gone, and then there is nothing to remove the
    // filter from.
    if (qApp) qApp->removeEventFilter(this);
}

bool EditorKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    // Keys reach the window first and then its focused widget: act once, on the widget.
    if (!watched->isWidgetType()) return false;
    // Both event types that get this far are delivered as QKeyEvent, which the static cast relies
    // on.
    const auto* key = static_cast<QKeyEvent*>(event);
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    const EditorKeyAction action = EditorKeyHandling::decide(context_, *key, window, QApplication::focusWidget());
    if (action == EditorKeyAction::pass) return false;
    if (type == QEvent::ShortcutOverride) {
        // Claim the key so that no menu shortcut takes it; the key press that follows acts.
        event->accept();
        return true;
    }
    // The pointer is in viewport coordinates and may lie outside the viewport. It stays empty when
    // no timeline is registered or the timeline has no scroll area, and perform passes it on as it
    // is.
    std::optional<QPointF> pointer;
    if (TimelineScrollGeometry* g = TimelineScrollGeometry::registered(context_.project))
        if (QAbstractScrollArea* area = g->scrollArea()) pointer = area->viewport()->mapFromGlobal(QCursor::pos());
    EditorKeyHandling::perform(context_, action, pointer);
    return true;
}

}  // namespace tavlen
