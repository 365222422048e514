/*
 * Builds the texts and button rows of the two decision sheets and answers, from a snapshot of the
 * recorder, which sheets a window should show. Nothing is kept between calls: each answer follows
 * from the arguments and the interface language, so a caller can evaluate again after every
 * change. A caller settles isTargetWindow() first and stores the result in a Situation, which the
 * three shows functions then read.
 */
#include "Tavlen/editor/recording/ScreenRecordingSheetRules.h"

#include "Tavlen/media/formatting/MediaFormatters.h"
#include "model/project/Localized.h"

#include <filesystem>

namespace tavlen {

namespace {

using RecordingSheetButton = ScreenRecordingSheetContent::Button;
using RecordingSheetChoice = ScreenRecordingSheetChoice;
using RecordingSheetRole = RecordingSheetButton::Role;
using RecordingSheetResolution = ScreenRecordingManifest::FileResolution::Kind;

constexpr const char* kPartialSheetSymbol = "exclamationmark.triangle";
constexpr const char* kRecoverySheetSymbol = "arrow.uturn.backward.circle";

// The Return mark is derived from the role, so the badge and defaultButton() cannot disagree about
// a button. Only the title is translated here; the help stays a key.
RecordingSheetButton recordingSheetButton(RecordingSheetChoice choice, const char* title, const char* help, RecordingSheetRole role) {
    return {choice, localized(title), help, role, role == RecordingSheetRole::defaultAction};
}

}  // namespace

// The pointer leads into this object's own rows, so it is good only while they are unchanged and
// the object lives.
const ScreenRecordingSheetContent::Button* ScreenRecordingSheetContent::defaultButton() const {
    for (const auto* row : {&leading, &trailing})
        for (const RecordingSheetButton& b : *row)
            if (b.role == RecordingSheetRole::defaultAction) return &b;
    return nullptr;
}

namespace ScreenRecordingSheetRules {

std::string displayFileName(const std::string& location) {
    std::string name = std::filesystem::path(location).filename().string();
    // A path ending in a separator, such as "/a/b/", has an empty last component; the whole
    // location is then shown instead of a blank name.
    if (name.empty()) name = location;
    return name;
}

ScreenRecordingSheetContent partialSheet(const ScreenRecordingResult& result) {
    ScreenRecordingSheetContent c;
    c.title = localized("Recording is incomplete");
    c.symbol = kPartialSheetSymbol;
    c.reason = result.partialReason;
    c.length = formatDuration(result.duration);
    c.fileName = displayFileName(result.mainURL);
    c.note = localized("The file is already saved where you chose. Adding it to the timeline is optional.");
    c.leading = {recordingSheetButton(RecordingSheetChoice::keepFile, "Keep file only",
                             "Leave the recording on disk without adding it to the timeline", RecordingSheetRole::plain)};
    c.trailing = {recordingSheetButton(RecordingSheetChoice::addToTimeline, "Add to timeline", "Put the recording on the timeline",
                              RecordingSheetRole::defaultAction)};
    return c;
}

ScreenRecordingSheetContent recoverySheet(const PendingRecovery& recovery) {
    const bool microphoneOnly = recovery.kind == PendingRecovery::Kind::microphoneOnly;
    ScreenRecordingSheetContent c;
    c.title = localized(microphoneOnly ? "Recover microphone audio" : "Recover unfinished recording");
    c.symbol = kRecoverySheetSymbol;
    c.reason = recovery.result.partialReason;
    // A zero duration leaves the length unset and so drops its row, whereas the partial sheet
    // formats whatever duration it gets.
    if (recovery.result.duration > 0) c.length = formatDuration(recovery.result.duration);
    c.fileName = displayFileName(recovery.result.mainURL);
    c.note = localized(recovery.needsCommit ? "Keeping it saves the file where you originally chose."
                                            : "The file is already saved where you chose.");
    // A file already moved to its final name is the user's: it is never offered for deletion.
    const auto committed = [](const std::optional<ScreenRecordingManifest::FileResolution>& r) {
        return r && r->kind() == RecordingSheetResolution::committed;
    };
    // One committed file is enough to withhold Discard: with the main file committed and the
    // microphone file not, the leading row stays empty even though needsCommit is true. A missing
    // resolution counts as not committed.
    if (recovery.needsCommit && !committed(recovery.plan.mainResolution) &&
        !committed(recovery.plan.microphoneResolution))
        c.leading = {recordingSheetButton(RecordingSheetChoice::discard, "Discard", "Delete the recovered file", RecordingSheetRole::destructive)};
    c.trailing = {recordingSheetButton(RecordingSheetChoice::keepFile, "Keep file only",
                              "Leave the recovered file on disk without adding it to the timeline", RecordingSheetRole::plain)};
    // A microphone-only recovery therefore has no default action, and defaultButton() returns null
    // for it.
    if (!microphoneOnly)
        c.trailing.push_back(recordingSheetButton(RecordingSheetChoice::addToTimeline, "Add to timeline",
                                         "Put the recovered recording on the timeline", RecordingSheetRole::defaultAction));
    return c;
}

bool isTargetWindow(const VideoEditProject* project, const VideoEditProject* target, const VideoEditProject* primary) {
    // Without this check a null project would equal a null primary and count as the target window.
    if (!project) return false;
    // A set target shuts the primary out: with target B and primary A, only B's window matches.
    return target ? project == target : project == primary;
}

bool showsSetup(const Situation& s) {
    return s.state == ScreenRecordingState::Kind::configuring && s.driver == ScreenRecordingSession::Driver::user &&
           s.isTargetWindow;
}

bool showsPartial(const Situation& s) { return s.isTargetWindow && s.hasPendingPartial; }

// Tied to the main window, not the target, so it can hold in one window while showsPartial() holds
// in another.
bool showsRecovery(const Situation& s) { return s.isMainWindow && s.hasPendingRecovery; }

}  // namespace ScreenRecordingSheetRules

}  // namespace tavlen
