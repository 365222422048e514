/*
 * Hands a preview timeline state to the audio service when the throttle admits it, and returns
 * whether it was applied.
 */
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

#include <chrono>

namespace tavlen {

bool VideoEditProject::previewLiveAudio(const TimelineState& preview) {
    // A steady clock never steps back when the system time is changed.
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (!liveAudioThrottle_.admit(now, preview_->isRebuilding(), services_.audio->hasEngine())) return false;
    services_.audio->apply(preview);
    return true;
}

}  // namespace tavlen
