#pragma once
// Between Qt's screens and the recorder's display numbers (the X server's RandR outputs).
#include <cstdint>

class QScreen;

namespace tavlen {

// The RandR output that shows `screen`; the main display's number when the screen has none (or
// no X server answers: then 0).
std::uint32_t recordingDisplayID(const QScreen* screen);
// The screen that shows the display `displayID`; none when no screen does.
QScreen* recordingScreen(std::uint32_t displayID);

}  // namespace tavlen
