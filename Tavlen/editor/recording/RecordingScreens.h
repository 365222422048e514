#pragma once
// Between Qt's screens and the recorder's display numbers (the X11 RandR monitors the capture
// knows), matched by the monitor's name, else by the rectangle.
#include "platform/capture/CaptureContent.h"

#include <cstdint>
#include <vector>

class QScreen;

namespace tavlen {

// A Wayland session: the screen is reached through the desktop portal, never through X.
bool recordingThroughPortal();
// The displays the recorder numbers: the X server's RandR monitors, or on Wayland Qt's screens
// numbered from 1 in Qt's order (no display server number exists there); empty without either.
std::vector<platform::capture::CaptureDisplay> recordingDisplays();

// The display number of `screen`; the main display's number when the screen has no monitor of
// its own (or is null), 0 when there is no X display at all.
std::uint32_t recordingDisplayID(const QScreen* screen);
// The screen that shows display `displayID`; nullptr when none does.
QScreen* recordingScreen(std::uint32_t displayID);

}  // namespace tavlen
