/*
 * Each setter ignores an equal value; otherwise it stores the new one before emitting its own
 * signal and then changed(), so listeners to either read the new state.
 */
#include "Tavlen/editor/recording/ScreenRecordingControlPanelModel.h"

#include <cmath>

namespace tavlen {

void ScreenRecordingControlPanelModel::setElapsed(double seconds) {
    // NaN would differ from itself and signal on every call; as 0 it compares normally, and
    // setElapsed(-3) on a fresh model emits nothing.
    const double value = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    if (value == elapsed_) return;
    elapsed_ = value;
    emit elapsedChanged();
    emit changed();
}

void ScreenRecordingControlPanelModel::setCountdown(std::optional<int> seconds) {
    if (seconds == countdown_) return;
    countdown_ = seconds;
    emit countdownChanged();
    emit changed();
}

void ScreenRecordingControlPanelModel::setFinalizing(bool finalizing) {
    if (finalizing == isFinalizing_) return;
    isFinalizing_ = finalizing;
    emit finalizingChanged();
    emit changed();
}

void ScreenRecordingControlPanelModel::setWarning(std::optional<std::string> text) {
    if (text == warning_) return;
    warning_ = std::move(text);
    emit warningChanged();
    emit changed();
}

}  // namespace tavlen
