/*
 * Turns Qt's list of screens into the records the region overlay works from. Both public functions
 * over Qt's screens gather the bounds first and then ask mainDisplayHeight, so the same set of
 * screens gives the same flip line.
 */
#include "Tavlen/editor/recording/RegionOverlayScreen.h"

#include "Tavlen/editor/recording/RecordingScreens.h"

#include <QGuiApplication>
#include <QScreen>

namespace tavlen {

double mainDisplayHeight(const std::vector<ScreenRect>& displayBounds, double fallbackHeight) {
    // The match is exact; of two mirrored screens that both start at (0, 0), the first in the list
    // decides.
    for (const ScreenRect& r : displayBounds)
        if (r.x == 0 && r.y == 0) return r.height;
    return fallbackHeight;
}

namespace {

double primaryScreenHeight() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().height() : 0;
}

}  // namespace

double currentMainDisplayHeight() {
    std::vector<ScreenRect> bounds;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        bounds.push_back({double(g.x()), double(g.y()), double(g.width()), double(g.height())});
    }
    return mainDisplayHeight(bounds, primaryScreenHeight());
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
        // A screen of 1920 × 1080 points at a ratio of 1.5 gives 2880 × 1620.
        s.display.pixelSize = {g.width() * ratio, g.height() * ratio};
        bounds.push_back(s.display.boundsInPoints);
        out.push_back(s);
    }
    // The flip line depends on the whole list, so it can only be filled in after the loop.
    const double height = mainDisplayHeight(bounds, primaryScreenHeight());
    for (RegionOverlayScreen& s : out) s.mainDisplayHeightInPoints = height;
    return out;
}

}  // namespace tavlen
