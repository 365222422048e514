/*
 * Fills the shared sheet from a pending recovery and passes each of the three choices on as the
 * matching RecoveryDecision. The sheet does not close itself or touch the recording; acting on the
 * decision is up to the callback.
 */
#include "Tavlen/editor/recording/ScreenRecordingRecoverySheet.h"

namespace tavlen {

ScreenRecordingRecoverySheet::ScreenRecordingRecoverySheet(PendingRecovery recovery,
                                                           std::function<void(RecoveryDecision)> onDecide,
                                                           QWidget* parent)
    : ScreenRecordingDecisionSheet(kWidth, "ScreenRecordingRecoverySheet", parent),
      recovery_(std::move(recovery)),
      onDecide_(std::move(onDecide)) {
    // Only here are recovery_ and the content() override ready for the refresh that reads them.
    refresh();
}

ScreenRecordingSheetContent ScreenRecordingRecoverySheet::content() const {
    return ScreenRecordingSheetRules::recoverySheet(recovery_);
}

void ScreenRecordingRecoverySheet::decide(ScreenRecordingSheetChoice choice) {
    if (!onDecide_) return;
    switch (choice) {
        case ScreenRecordingSheetChoice::discard: return onDecide_(RecoveryDecision::discard);
        case ScreenRecordingSheetChoice::keepFile: return onDecide_(RecoveryDecision::keepFile);
        case ScreenRecordingSheetChoice::addToTimeline: return onDecide_(RecoveryDecision::addToTimeline);
    }
}

}  // namespace tavlen
