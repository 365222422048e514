/*
 * Fills the shared sheet from a partial result and turns the clicked choice into the callback's
 * one bool: addToTimeline gives true, keepFile gives false.
 */
#include "Tavlen/editor/recording/ScreenRecordingPartialSheet.h"

namespace tavlen {

ScreenRecordingPartialSheet::ScreenRecordingPartialSheet(ScreenRecordingResult result,
                                                         std::function<void(bool addToTimeline)> onDecide,
                                                         QWidget* parent)
    : ScreenRecordingDecisionSheet(kWidth, "ScreenRecordingPartialSheet", parent),
      result_(std::move(result)),
      onDecide_(std::move(onDecide)) {
    // Runs last, since it calls content(), which reads result_ and needs this class's override in
    // place.
    refresh();
}

ScreenRecordingSheetContent ScreenRecordingPartialSheet::content() const {
    return ScreenRecordingSheetRules::partialSheet(result_);
}

void ScreenRecordingPartialSheet::decide(ScreenRecordingSheetChoice choice) {
    if (choice == ScreenRecordingSheetChoice::discard) return;  // never offered here
    if (onDecide_) onDecide_(choice == ScreenRecordingSheetChoice::addToTimeline);
}

}  // namespace tavlen
