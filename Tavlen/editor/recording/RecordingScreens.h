#pragma once
// Between Qt's screens and the recorder's display numbers (the X11 RandR outputs the capture
// knows), matched by the output's name, else by the rectangle.
#include <cstdint>

class QScreen;

namespace tavlen {

// The display number of `screen`; the main display's number when the screen has no output of
// its own (or is null), 0 when there is no X display at all.
std::uint32_t recordingDisplayID(const QScreen* screen);
// The screen that shows display `displayID`; nullptr when none does.
QScreen* recordingScreen(std::uint32_t displayID);

}  // namespace tavlen
