/*
 * Works out the top-left corner of the recorder's panel from the screens' available areas and the
 * panel's size, with no window or stored state involved.
 */
#include "Tavlen/editor/recording/ControlPanelPlacement.h"

namespace tavlen {

namespace {
constexpr double kPanelScreenInset = 12;
}

std::optional<ScreenPoint> controlPanelOrigin(ScreenRecordingPanelPlacement placement, ScreenSize panelSize,
                                              const ControlPanelScreens& screens) {
    switch (placement) {
        case ScreenRecordingPanelPlacement::topCenter: {
            if (!screens.mainAvailable) return std::nullopt;
            const ScreenRect area = screens.mainAvailable->standardized();
            // An area from x 0 to 1920 with a panel 300 wide gives x 960 - 150 = 810.
            return ScreenPoint{area.midX() - panelSize.width * 0.5, area.minY() + kPanelScreenInset};
        }
        case ScreenRecordingPanelPlacement::bottomLeft: {
            const std::optional<ScreenRect>& chosen = screens.firstAvailable ? screens.firstAvailable : screens.mainAvailable;
            if (!chosen) return std::nullopt;
            // For an area 1080 high from y 0 and a panel 44 high, y is 1080 - 44 - 12 = 1024.
            const ScreenRect area = chosen->standardized();
            // Qt's y grows downward: the panel's top sits its height and the inset above the bottom.
            return ScreenPoint{area.minX() + kPanelScreenInset, area.maxY() - panelSize.height - kPanelScreenInset};
        }
    }
    return std::nullopt;
}

}  // namespace tavlen
