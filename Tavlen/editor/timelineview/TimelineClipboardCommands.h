#pragma once
// Copy, cut and paste of timeline items for a project: what the Edit menu and the
// context menus of the timeline call (Ctrl+C, Ctrl+X, Ctrl+V).

#include "Tavlen/editor/timelineview/TimelineClipboard.h"
#include "model/rules/TimelinePasteLanding.h"

#include <functional>
#include <optional>
#include <vector>

namespace tavlen {

class VideoEditProject;

enum class TimelineClipboardCommand { copy, cut, paste };

// One timeline item by kind and id.
struct TimelineItemRef {
    enum class Kind { clip, shape, text, cue, filter };
    Kind kind = Kind::clip;
    platform::Uuid id;
    friend bool operator==(const TimelineItemRef&, const TimelineItemRef&) = default;
};

namespace TimelineClipboardCommands {

// The three context-menu entries in order, with their interface texts.
struct MenuEntry {
    TimelineClipboardCommand command;
    std::string label;
    std::string shortcut;
};
std::vector<MenuEntry> contextMenuEntries();

bool isSelected(const VideoEditProject& project, const TimelineItemRef& item);
void selectOnly(VideoEditProject& project, const TimelineItemRef& item);

// The selection (clips widened by their link groups when linkage is on) written to the
// clipboard; false when nothing selected exists or the write failed. No undo step.
bool copyTimelineSelection(VideoEditProject& project, TimelineClipboard& clipboard);
// Copy, then `deleteSelection` only when the copy succeeded.
bool cutTimelineSelection(VideoEditProject& project, TimelineClipboard& clipboard,
                          const std::function<void()>& deleteSelection);

// Where the pointer is when paste is asked for.
struct PasteContext {
    struct Pointer {
        double time = 0;
        std::optional<TimelinePasteTarget> target;  // from the row under the pointer
    };
    std::optional<Pointer> pointer;  // none: outside the timeline or over the ruler
    double playhead = 0;
    double pixelsPerSecond = 100;
    std::vector<double> snapTimes;  // empty while snapping is off
};

// The context of a paste on the project's timeline now: the time and row under the live mouse
// pointer (`atContextClick` false, the Edit menu) or under the last context click inside the
// timeline (true, a context menu), the playhead, the zoom and the snap times (none while
// snapping is off).
PasteContext pasteContext(const VideoEditProject& project, bool atContextClick);

// One undoable "Edit Timeline" step that selects exactly the pasted items; false when
// nothing was pasted. Clips naming files that are not local are left out with a notice.
bool pasteTimelineItems(VideoEditProject& project, TimelineClipboard& clipboard, const PasteContext& context);
// Starts turning the landed copies of images that were not converted yet into video clips.
void convertLandedStills(VideoEditProject& project, const TimelinePasteResult& result);

}  // namespace TimelineClipboardCommands
}  // namespace tavlen
