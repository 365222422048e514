#include "Tavlen/editor/recording/RegionOverlayScreen.h"

#include "Tavlen/editor/recording/RecordingScreens.h"

#include <QGuiApplication>
#include <QScreen>

namespace tavlen {

double mainDisplayHeight(const std::vector<ScreenRect>& displayBounds, double fallbackHeight) {
    for (const ScreenRect& r : displayBounds)
        if (r.x == 0 && r.y == 0) return r.height;
    return fallbackHeight;
}

std::vector<RegionOverlayScreen> currentRegionOverlayScreens() {
    std::vector<RegionOverlayScreen> out;
    std::vector<ScreenRect> bounds;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        RegionOverlayScreen s;
        s.screen = screen;
        s.displayID = recordingDisplayID(screen);
        s.display.boundsInPoints = {double(g.x()), double(g.y()), double(g.width()), double(g.height())};
        s.display.pixelSize = {g.width() * ratio, g.height() * ratio};
        bounds.push_back(s.display.boundsInPoints);
        out.push_back(s);
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    const double height = mainDisplayHeight(bounds, primary ? primary->geometry().height() : 0);
    for (RegionOverlayScreen& s : out) s.mainDisplayHeightInPoints = height;
    return out;
}

}  // namespace tavlen
