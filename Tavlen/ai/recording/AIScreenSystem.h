#pragma once
// What the AI's screen-recording tools read of the machine: the displays, windows and
// microphones there are, the default microphone, and whether the screen and a microphone may be
// recorded. The application's own answers from the X server (RandR, EWMH), the desktop portal
// on Wayland and the PulseAudio server; tests hand in fixed answers. Main thread only.
#include "Tavlen/ai/recording/AIScreenSourceMatch.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::capture {
struct CaptureContent;
}

namespace tavlen {

class AIScreenSystem {
public:
    // Whether a microphone may be recorded, as the tools word it.
    enum class MicrophoneAccess { notDetermined, restricted, denied, authorized };

    virtual ~AIScreenSystem() = default;

    virtual std::vector<AIScreenSourceMatch::Display> displays() = 0;
    // Front to back; desktop and dock windows left out.
    virtual std::vector<AIScreenSourceMatch::Window> windows() = 0;
    virtual std::vector<AIScreenSourceMatch::Microphone> microphones() = 0;
    // The sound server's default source when it is a microphone.
    virtual std::optional<std::string> defaultMicrophoneID() = 0;

    // Whether the screen can be captured now; never asks the user.
    virtual bool screenCaptureAllowed() = 0;
    // Asks for screen capture where the desktop has a question for it; returns once answered.
    virtual void requestScreenCaptureAccess() = 0;
    // Clears a screen-capture permission an earlier build left; true only when it did.
    virtual bool resetScreenCapturePermissionForNewBuild() = 0;

    virtual MicrophoneAccess microphoneAccess() = 0;
    // Asks whether the microphone `deviceID` may be recorded; `answer` runs once on the main
    // thread, unless this system is gone by then.
    virtual void requestMicrophoneAccess(const std::string& deviceID, std::function<void(bool granted)> answer) = 0;

    // What a capture can be pointed at right now: the displays and windows with their ids.
    // Throws platform::capture::CaptureError with the reason when the screen cannot be read.
    virtual platform::capture::CaptureContent shareableContent() = 0;
};

// The machine's own answers. `displayName` empty: $DISPLAY.
std::unique_ptr<AIScreenSystem> makeSystemAIScreenSystem(std::string displayName = {});

}  // namespace tavlen
