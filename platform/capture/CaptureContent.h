#pragma once
// What can be recorded right now: the displays (RandR monitors) and the top-level windows of the
// X session, as the source choice and the control panel's exclusion need them.
#include "platform/capture/CaptureStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::capture {

struct CaptureDisplay {
    uint32_t displayID = 0;  // the monitor's name atom (an output, or the root, without monitors)
    std::string name;        // the monitor's name ("HDMI-1", "screen", one the user set)
    CaptureRect bounds;      // in root-window coordinates; X11 has 1 point = 1 pixel
    int pixelWidth = 0;
    int pixelHeight = 0;
    bool isMain = false;     // the primary monitor, else the one at the root's origin
    bool operator==(const CaptureDisplay&) const = default;
};

// What a window is for, from the first entry of its _NET_WM_WINDOW_TYPE; `unspecified` when the
// client sets none (the window manager then treats it as normal), `other` for a type we don't name.
enum class CaptureWindowType { unspecified, normal, desktop, dock, toolbar, menu, utility, splash, dialog, notification, other };

struct CaptureWindow {
    uint32_t windowID = 0;        // the client's X window
    std::string title;            // _NET_WM_NAME, else WM_NAME
    int32_t processID = 0;        // _NET_WM_PID, 0 when the client sets none
    std::string applicationName;  // the class part of WM_CLASS
    CaptureRect frame;            // the client area in root coordinates
    bool isOnScreen = false;      // mapped and not hidden
    bool isMinimised = false;
    CaptureWindowType type = CaptureWindowType::unspecified;
    // The window manager's stacking layer: 1 kept above the others (_NET_WM_STATE_ABOVE), -1 kept
    // below them (_NET_WM_STATE_BELOW), 0 the ordinary layer.
    int layer = 0;
    bool isOverrideRedirect = false;  // placed by the client itself, outside the window manager
    // Carries a non-zero kCaptureExcludedProperty: the window asked to be kept out of screen captures.
    bool isCaptureExcluded = false;
    bool operator==(const CaptureWindow&) const = default;
};

struct CaptureContent {
    std::vector<CaptureDisplay> displays;
    std::vector<CaptureWindow> windows;  // bottom to top

    // Reads the content of `displayName` (empty: $DISPLAY); with `excludingCurrentProcess` the
    // windows of this process are left out. Throws CaptureError ("No X display" …).
    static CaptureContent current(bool excludingCurrentProcess = false, const std::string& displayName = {});
    // Only the displays, without reading every window. Throws CaptureError.
    static std::vector<CaptureDisplay> currentDisplays(const std::string& displayName = {});

    const CaptureDisplay* display(uint32_t displayID) const;
    const CaptureDisplay* mainDisplay() const;
    const CaptureWindow* window(uint32_t windowID) const;
};

// The X display to open: `requested` when given, else $DISPLAY. Without one, a Wayland session
// ($WAYLAND_DISPLAY) gets its own refusal. Throws CaptureError.
std::string x11DisplayName(const std::string& requested, const char* displayVariable, const char* waylandVariable);

}  // namespace platform::capture
