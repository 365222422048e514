#pragma once
// Which microphone the recording setup preselects, and whether its switch comes up on: the
// saved device while it is still plugged in, else the system's default input, else the first
// one listed.
#include "Tavlen/editor/workspace/recording/ScreenRecordingOptions.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct MicrophoneChoice {
    std::string selectedID;  // empty: none
    bool enabled = false;
    friend bool operator==(const MicrophoneChoice&, const MicrophoneChoice&) = default;
};

// `systemDefault` is taken as it is, whether or not it is listed. The switch is on only when it
// was saved on and there is a microphone to record.
MicrophoneChoice chooseMicrophone(const std::vector<ScreenRecordingMicrophoneDevice>& devices,
                                  const std::optional<std::string>& savedID,
                                  const std::optional<std::string>& systemDefault, bool savedEnabled);

}  // namespace tavlen
