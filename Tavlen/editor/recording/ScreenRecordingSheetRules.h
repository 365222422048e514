#pragma once
// What the recorder's two decision sheets show (rows, buttons, texts) and which of the
// recorder's sheets an editor window presents: plain rules, no widgets.
#include "Tavlen/editor/workspace/recording/ScreenRecordingRecovery.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingSession.h"
#include "core/recording/ScreenRecordingResult.h"
#include "core/recording/ScreenRecordingState.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class VideoEditProject;

// What a decision sheet's button decides; the partial-result sheet knows only the last two.
enum class ScreenRecordingSheetChoice { discard, keepFile, addToTimeline };

struct ScreenRecordingSheetContent {
    struct Button {
        enum class Role { plain, destructive, defaultAction };
        ScreenRecordingSheetChoice choice = ScreenRecordingSheetChoice::keepFile;
        std::string title;    // in the interface language
        std::string helpKey;  // the English text of its instant help, looked up at each show
        Role role = Role::plain;
        // The help shows the Return badge; the key itself comes from the default button.
        bool showsReturnMark = false;
        bool operator==(const Button&) const = default;
    };

    std::string title;   // in the interface language
    std::string symbol;  // the symbol name of the title's icon
    std::optional<std::string> reason;  // shown as it is
    std::optional<std::string> length;  // the formatted duration; none: no length row
    std::string fileName;               // shown as it is, shortened in the middle
    std::string note;                   // in the interface language
    std::vector<Button> leading;        // at the leading edge of the button row
    std::vector<Button> trailing;       // after the flexible space

    const Button* defaultButton() const;
    bool operator==(const ScreenRecordingSheetContent&) const = default;
};

namespace ScreenRecordingSheetRules {

ScreenRecordingSheetContent partialSheet(const ScreenRecordingResult& result);
ScreenRecordingSheetContent recoverySheet(const PendingRecovery& recovery);

// The last path component of a recording's location, whole: the sheet's one-line label
// shortens it in the middle where it is too long to show.
std::string displayFileName(const std::string& location);

// The window of `project` is the recording's window: it shows the target project, or, with
// no target, the primary project.
bool isTargetWindow(const VideoEditProject* project, const VideoEditProject* target, const VideoEditProject* primary);

// What one editor window presents, read from the recorder.
struct Situation {
    ScreenRecordingState::Kind state = ScreenRecordingState::Kind::idle;
    ScreenRecordingSession::Driver driver = ScreenRecordingSession::Driver::user;
    bool isTargetWindow = false;
    bool isMainWindow = false;
    bool hasPendingPartial = false;
    bool hasPendingRecovery = false;
};
bool showsSetup(const Situation& s);
bool showsPartial(const Situation& s);
bool showsRecovery(const Situation& s);

}  // namespace ScreenRecordingSheetRules

}  // namespace tavlen
