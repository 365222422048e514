/*
 * Answers a failure with its carried message unchanged and a cancellation with a localized
 * sentence.
 */
#include "Tavlen/editor/recording/ScreenRecordingPickerError.h"

#include "model/project/Localized.h"

namespace tavlen {

std::string ScreenRecordingPickerError::description() const {
    if (kind_ == Kind::failed) return message_;
    return localized("Source selection was cancelled.");
}

}  // namespace tavlen
