#pragma once
// What the look, shape, text and cue rows do with their blocks' gestures and menus: select
// and seek on a click, open the text or cue editor on a double click, start and follow a
// block drag, trim live as one undo step, hide, and cut, copy and paste.

#include "model/rules/ItemBlockRules.h"
#include "model/rules/TimelineTrim.h"
#include "model/timeline/MarkerRef.h"
#include "Tavlen/editor/timelineview/TimelineClipboardCommands.h"
#include "core/subtitles/SubtitleCue.h"
#include "core/tracks/SubtitleTrack.h"
#include "platform/system/Uuid.h"

#include <QPointF>
#include <QSizeF>
#include <Qt>

#include <memory>

class QMenu;

namespace tavlen {

class TimelineViewHost;

namespace ItemRowActions {

using ItemKind = ItemBlockRules::ItemKind;

// Ctrl (the Command key here) or Shift extends a click's selection.
bool extends(Qt::KeyboardModifiers modifiers);

TimelineTrim::Kind trimKind(ItemKind kind);
TimelineItemRef::Kind refKind(ItemKind kind);
MarkerOwner markerOwner(ItemKind kind, const platform::Uuid& id);

// A click x points into a look, shape or text block (start s, length d).
void tapItem(TimelineViewHost& host, ItemKind kind, const platform::Uuid& id, double start, double duration,
             double x, Qt::KeyboardModifiers modifiers);
// A double click on a text block.
void editText(TimelineViewHost& host, const platform::Uuid& textID);
void beginDrag(TimelineViewHost& host, ItemKind kind, const platform::Uuid& id);
// One step of an edge drag, and its end (one undo step for the whole gesture).
void trim(TimelineViewHost& host, const TimelineTrim::Member& member, bool leading, double seconds);
void endTrim(TimelineViewHost& host);
void toggleHidden(TimelineViewHost& host, ItemKind kind, const platform::Uuid& id);
void clipboard(TimelineViewHost& host, const TimelineItemRef& item, TimelineClipboardCommand command);

// Cues: a click (`clickCount` 2 or more for a double click), each change of a drag, hiding.
void tapCue(TimelineViewHost& host, const SubtitleCue& cue, SubtitleTrack track, double x,
            Qt::KeyboardModifiers modifiers, int clickCount);
void cueDragChanged(TimelineViewHost& host, const platform::Uuid& cueID, QSizeF translation, QPointF location);
void toggleCueHidden(TimelineViewHost& host, const platform::Uuid& cueID);

// The context menus, ready to show (their actions call the above).
struct ItemMenuSubject {
    ItemKind kind = ItemKind::text;
    platform::Uuid id;
    double start = 0, duration = 0;
    bool isHidden = false;
};
std::unique_ptr<QMenu> itemMenu(TimelineViewHost& host, const ItemMenuSubject& subject);
std::unique_ptr<QMenu> cueMenu(TimelineViewHost& host, const platform::Uuid& cueID, bool isHidden);

}  // namespace ItemRowActions
}  // namespace tavlen
