#pragma once
// Where the recorder's floating control panel goes on screen: a pure rule over the screens'
// available areas, in Qt's global coordinates (X11 root space, y down).
#include "Tavlen/editor/workspace/recording/ScreenRecordingSession.h"
#include "core/recording/ScreenGeometry.h"

#include <optional>

namespace tavlen {

struct ControlPanelScreens {
    // The available area of the screen of the active window, else of the primary screen.
    std::optional<ScreenRect> mainAvailable;
    // The available area of the first screen of the system's list.
    std::optional<ScreenRect> firstAvailable;
};

// The panel's top-left corner for `placement`; none when there is no screen to place it on
// (the panel then stays where it is).
// - topCenter: centred on the main screen, 12 below its top edge;
// - bottomLeft: 12 in from the first screen's left and bottom edges (the main screen when the
//   list is empty).
std::optional<ScreenPoint> controlPanelOrigin(ScreenRecordingPanelPlacement placement, ScreenSize panelSize,
                                              const ControlPanelScreens& screens);

}  // namespace tavlen
