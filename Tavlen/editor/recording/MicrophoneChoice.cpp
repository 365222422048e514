/*
 * Works out the preselected device and its switch from the arguments alone: the device falls
 * through three candidates, while the switch looks only at the list and the saved flag.
 */
#include "Tavlen/editor/recording/MicrophoneChoice.h"

#include <algorithm>

namespace tavlen {

MicrophoneChoice chooseMicrophone(const std::vector<ScreenRecordingMicrophoneDevice>& devices,
                                  const std::optional<std::string>& savedID,
                                  const std::optional<std::string>& systemDefault, bool savedEnabled) {
    MicrophoneChoice choice;
    const bool savedIsListed =
        savedID && std::any_of(devices.begin(), devices.end(),
                               [&](const ScreenRecordingMicrophoneDevice& d) { return d.id == *savedID; });
    // With a and b listed, a saved c is passed over for the system default; without one, a is
    // chosen.
    if (savedIsListed)
        choice.selectedID = *savedID;
    else if (systemDefault && !systemDefault->empty())
        choice.selectedID = *systemDefault;
    else if (!devices.empty())
        choice.selectedID = devices.front().id;
    // An empty list with default x gives selectedID x and a switch that is off.
    choice.enabled = savedEnabled && !devices.empty();
    return choice;
}

}  // namespace tavlen
