/*
 * Turns clicks, drags and menu choices on timeline blocks into calls on the host and its project.
 * The functions keep no state of their own: selection, playhead, drag and editing cue live in the
 * project, the clock and the host, and are read afresh on each call. Edge drags run through
 * repeated trim calls closed by one endTrim, while cue drags start themselves on their first
 * change. The two menu builders only wire entries to the same functions, so a menu choice and a
 * direct call act alike. Hiding goes through the selection, so it replaces what was selected
 * before.
 */
#include "Tavlen/editor/blocks/ItemRowActions.h"

#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/ProjectCommandRules.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/timelineview/TimelineClipboard.h"
#include "Tavlen/editor/timelineview/TimelineDragBox.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <algorithm>

namespace tavlen::ItemRowActions {

// Either key is enough, and both mean the same thing; there is no separate range selection for
// Shift.
bool extends(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::ShiftModifier);
}

// The return after the switch covers a value outside the enumerators, which C++ allows an enum to
// hold; it falls back to text, as refKind and markerOwner do. A new ItemKind needs a case in all
// three, or it would be treated as text.
TimelineTrim::Kind trimKind(ItemKind kind) {
    switch (kind) {
        case ItemKind::filter: return TimelineTrim::Kind::filter;
        case ItemKind::shape: return TimelineTrim::Kind::shape;
        case ItemKind::text: return TimelineTrim::Kind::text;
    }
    return TimelineTrim::Kind::text;
}

TimelineItemRef::Kind refKind(ItemKind kind) {
    switch (kind) {
        case ItemKind::filter: return TimelineItemRef::Kind::filter;
        case ItemKind::shape: return TimelineItemRef::Kind::shape;
        case ItemKind::text: return TimelineItemRef::Kind::text;
    }
    return TimelineItemRef::Kind::text;
}

MarkerOwner markerOwner(ItemKind kind, const platform::Uuid& id) {
    switch (kind) {
        case ItemKind::filter: return MarkerOwner::filter(id);
        case ItemKind::shape: return MarkerOwner::shape(id);
        case ItemKind::text: return MarkerOwner::text(id);
    }
    return MarkerOwner::text(id);
}

namespace {

// The clicks and the text editor all seek through here, so they pass the same second argument to
// the clock.
void seekExactly(TimelineViewHost& host, double t) { host.clock().seek(t, true); }

double timelineDuration(TimelineViewHost& host) { return host.project().state().duration(); }

}  // namespace

void tapItem(TimelineViewHost& host, ItemKind kind, const platform::Uuid& id, double start, double duration,
             double x, Qt::KeyboardModifiers modifiers) {
    // Filters hand the extending flag to the project, while shapes and texts work out the complete
    // new selection here from the current one and then set it.
    VideoEditProject& project = host.project();
    const bool extending = extends(modifiers);
    switch (kind) {
        case ItemKind::filter: project.selectFilter(id, extending); break;
        case ItemKind::shape:
            project.selectShapes(selectionToggling(project.selection().shapeIDs, id, extending));
            break;
        case ItemKind::text:
            project.selectTextOverlays(selectionToggling(project.selection().textIDs, id, extending));
            break;
    }
    // An extending click changes the selection and leaves the playhead where it is, so several
    // blocks can be gathered without the picture jumping.
    if (extending) return;
    // x is measured in points from the block's left edge, so tapTime also needs the zoom to turn
    // it into a time, and the frame rate and total length of the timeline.
    const TimelineState& state = project.state();
    seekExactly(host, ItemBlockRules::tapTime(start, duration, x, project.pixelsPerSecond(), state.frameRate,
                                              state.duration()));
}

void editText(TimelineViewHost& host, const platform::Uuid& textID) {
    VideoEditProject& project = host.project();
    const TimelineState& state = project.state();
    const auto it = std::find_if(state.textOverlays.begin(), state.textOverlays.end(),
                                 [&](const TextOverlay& t) { return t.id == textID; });
    if (it == state.textOverlays.end()) return;  // gone meanwhile: nothing at all
    // Both values are copied out before the project is called again, so nothing below reads
    // through the iterator into the overlay list.
    const bool rolling = it->number.has_value();
    const double start = it->timelineStart;
    // The peek ends before the seek. The target is held between 0 and the timeline's end: with a
    // 10 s timeline, a start of 12 seeks to 10 and a start of -1 seeks to 0.
    host.clock().endPeek();
    seekExactly(host, std::min(std::max(timelineDuration(host), 0.0), std::max(start, 0.0)));
    project.selectTextOverlays({textID});
    // A rolling number has no text to type.
    if (!rolling) project.setTextEditingRequest(textID);
}

void beginDrag(TimelineViewHost& host, ItemKind kind, const platform::Uuid& id) {
    switch (kind) {
        case ItemKind::filter: host.beginFilterDrag(id); break;
        case ItemKind::shape: host.beginShapeDrag(id); break;
        case ItemKind::text: host.beginTextDrag(id); break;
    }
}

void trim(TimelineViewHost& host, const TimelineTrim::Member& member, bool leading, double seconds) {
    // Called for each step of the edge drag; the live edit stays open until endTrim closes it, so
    // a gesture that calls trim must also end with endTrim.
    host.clock().endPeek();
    host.project().liveTrim(member, leading, seconds);
}

void endTrim(TimelineViewHost& host) { host.project().endLiveEdit(false); }

void toggleHidden(TimelineViewHost& host, ItemKind kind, const platform::Uuid& id) {
    // toggleHiddenSelection works on the selection, so the item is first made the sole one
    // selected of its kind. With three shapes selected, hiding one of them through here leaves
    // just that one selected and toggled.
    VideoEditProject& project = host.project();
    switch (kind) {
        case ItemKind::filter: project.selectFilter(id, false); break;
        case ItemKind::shape: project.selectShapes({id}); break;
        case ItemKind::text: project.selectTextOverlays({id}); break;
    }
    project.toggleHiddenSelection();
}

void clipboard(TimelineViewHost& host, const TimelineItemRef& item, TimelineClipboardCommand command) {
    VideoEditProject& project = host.project();
    TimelineClipboard board;
    // Paste ignores the item the menu was opened on and beeps when nothing could be pasted.
    if (command == TimelineClipboardCommand::paste) {
        if (!TimelineClipboardCommands::pasteTimelineItems(project, board,
                                                           TimelineClipboardCommands::pasteContext(project, true)))
            QApplication::beep();
        return;
    }
    // An item that is already part of the selection keeps the whole selection, so copy and cut
    // take all of it; an item outside it becomes the selection first.
    if (!TimelineClipboardCommands::isSelected(project, item)) TimelineClipboardCommands::selectOnly(project, item);
    if (command == TimelineClipboardCommand::copy)
        TimelineClipboardCommands::copyTimelineSelection(project, board);
    else
        TimelineClipboardCommands::cutTimelineSelection(project, board, [&] { project.deleteSelection(); });
}

void tapCue(TimelineViewHost& host, const SubtitleCue& cue, SubtitleTrack track, double x,
            Qt::KeyboardModifiers modifiers, int clickCount) {
    VideoEditProject& project = host.project();
    // An extending click ends here whatever its click count, so a double click with Ctrl or Shift
    // held neither seeks nor opens the editor.
    if (extends(modifiers)) {
        project.selectSubtitleCue(cue.id, true);
        return;
    }
    const TimelineState& state = project.state();
    seekExactly(host, ItemBlockRules::tapTime(cue.start, cue.end - cue.start, x, project.pixelsPerSecond(),
                                              state.frameRate, state.duration()));
    project.selectSubtitleCue(cue.id, false);
    if (clickCount >= 2) {
        // togglePlayback would start a paused clock, hence the check: editing begins with playback
        // stopped.
        if (host.clock().isPlaying()) host.clock().togglePlayback();
        // The cue row presents its inline editor from this value, on the row whose track matches.
        host.setEditingCue(TimelineEditingCue{cue.id, track});
    }
}

void cueDragChanged(TimelineViewHost& host, const platform::Uuid& cueID, QSizeF translation, QPointF location) {
    TimelineDragBox& box = host.dragBox();
    // There is no separate start call: the first change begins the drag. Checking clipDrag as well
    // as the id matters because movingCueID can still hold the cue of an earlier drag, and
    // dragging that cue again must begin anew.
    if (!(box.clipDrag() && box.movingCueID == cueID)) {
        box.movingCueID = cueID;
        host.beginCueDrag(cueID);
    }
    host.itemDragChanged(translation, location);
}

void toggleCueHidden(TimelineViewHost& host, const platform::Uuid& cueID) {
    host.project().selectSubtitleCues({cueID});
    host.project().toggleHiddenSelection();
}

namespace {

void addClipboardEntries(QMenu& menu, TimelineViewHost& host, const TimelineItemRef& item) {
    for (const auto& entry : TimelineClipboardCommands::contextMenuEntries()) {
        QAction* action = menu.addAction(QString::fromStdString(entry.label));
        action->setShortcut(QKeySequence(QString::fromStdString(entry.shortcut)));
        action->setShortcutVisibleInContextMenu(true);
        // The entry is a reference into the list being looped over, so the command is copied for
        // the lambda, which runs later. The host is captured by reference and has to outlive the
        // menu.
        const TimelineClipboardCommand command = entry.command;
        QObject::connect(action, &QAction::triggered, &menu, [&host, item, command] { clipboard(host, item, command); });
    }
}

}  // namespace

std::unique_ptr<QMenu> itemMenu(TimelineViewHost& host, const ItemMenuSubject& subject) {
    // The caller owns the menu although it also has a Qt parent; deleting it first simply removes
    // it from that parent.
    auto menu = std::make_unique<QMenu>(host.widget());
    addClipboardEntries(*menu, host, {refKind(subject.kind), subject.id});
    menu->addSeparator();
    // Copied because subject is a reference that may be gone when an entry is chosen.
    const ItemKind kind = subject.kind;
    const platform::Uuid id = subject.id;
    QAction* hide = menu->addAction(
        QString::fromStdString(localized(ItemBlockRules::hideEntry(subject.kind, subject.isHidden))));
    QObject::connect(hide, &QAction::triggered, menu.get(), [&host, kind, id] { toggleHidden(host, kind, id); });
    // The playhead as the menu opens decides whether a marker fits on the item.
    const double t = host.clock().time();
    QAction* marker = menu->addAction(QString::fromStdString(localized("Add Marker at Playhead")));
    marker->setEnabled(ItemBlockRules::acceptsMarkerAt(subject.start, subject.duration, t));
    // The marker lands at the time captured on opening, the one the check above was made for. If
    // the menu opens at 4.2 s and playback has reached 5.0 s when the entry is chosen, the marker
    // still goes to 4.2 s.
    QObject::connect(marker, &QAction::triggered, menu.get(), [&host, kind, id, t] {
        ProjectItemCommands::addMarker(host.project(), markerOwner(kind, id), t);
    });
    return menu;
}

std::unique_ptr<QMenu> cueMenu(TimelineViewHost& host, const platform::Uuid& cueID, bool isHidden) {
    auto menu = std::make_unique<QMenu>(host.widget());
    // Cues get the clipboard and hide entries but no marker entry.
    addClipboardEntries(*menu, host, {TimelineItemRef::Kind::cue, cueID});
    menu->addSeparator();
    QAction* hide = menu->addAction(QString::fromStdString(localized(ItemBlockRules::cueHideEntry(isHidden))));
    QObject::connect(hide, &QAction::triggered, menu.get(), [&host, cueID] { toggleCueHidden(host, cueID); });
    return menu;
}

}  // namespace tavlen::ItemRowActions
