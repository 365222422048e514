/*
 * Pairs Qt's screens with the capture's numbered displays, in both directions. Each lookup builds
 * the display list anew and matches screens to it by the same helper, so nothing is cached and a
 * number means the same display only while the set of monitors stays as it was. On Wayland the
 * list is made from Qt's own screens, on X11 it comes from the capture library, and on other
 * platforms it is empty.
 */
#include "Tavlen/editor/recording/RecordingScreens.h"

#include "platform/capture/CaptureContent.h"
#include "platform/capture/CaptureStream.h"

#include <QGuiApplication>
#include <QScreen>

#include <vector>

namespace tavlen {

namespace {

using platform::capture::CaptureDisplay;


// Qt names an X screen after its RandR monitor; the rectangle settles a name it lacks.
const CaptureDisplay* shownOn(const QScreen& screen, const std::vector<CaptureDisplay>& displays) {
    const std::string name = screen.name().toStdString();
    // Every name is tried before a rectangle is compared, so a name match wins even over an
    // earlier display with the same bounds, as mirrored outputs have. An empty name matches
    // nothing.
    for (const auto& display : displays)
        if (!name.empty() && display.name == name) return &display;
    const QRect g = screen.geometry();
    for (const auto& display : displays)
        if (display.bounds.x == g.x() && display.bounds.y == g.y() && display.bounds.width == g.width() &&
            display.bounds.height == g.height())
            return &display;
    return nullptr;
}

}  // namespace

bool recordingThroughPortal() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

std::vector<CaptureDisplay> recordingDisplays() {
    if (recordingThroughPortal()) {
        std::vector<CaptureDisplay> displays;
        const auto screens = QGuiApplication::screens();
        for (int i = 0; i < screens.size(); ++i) {
            const QRect g = screens[i]->geometry();
            const double scale = screens[i]->devicePixelRatio();
            CaptureDisplay d;
            // Counting from 1 keeps 0 free for recordingDisplayID's "no display". The number is a
            // list position, so it can shift when screens come or go.
            d.displayID = static_cast<std::uint32_t>(i + 1);
            d.name = screens[i]->name().toStdString();
            d.bounds = {double(g.x()), double(g.y()), double(g.width()), double(g.height())};
            // Logical size back to pixels, with the fraction cut off: 1707 wide at 1.5 is 2560.5
            // and gives 2560.
            d.pixelWidth = static_cast<int>(g.width() * scale);
            d.pixelHeight = static_cast<int>(g.height() * scale);
            d.isMain = screens[i] == QGuiApplication::primaryScreen();
            displays.push_back(std::move(d));
        }
        return displays;
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    try {
        return platform::capture::CaptureContent::currentDisplays();
    } catch (const platform::capture::CaptureError&) {
        // A capture failure reads as "no displays", so the lookups below answer 0 or nullptr
        // instead of throwing.
        return {};
    }
}

std::uint32_t recordingDisplayID(const QScreen* screen) {
    const auto displays = recordingDisplays();
    if (screen)
        if (const CaptureDisplay* display = shownOn(*screen, displays)) return display->displayID;
    for (const auto& display : displays)
        if (display.isMain) return display.displayID;
    return displays.empty() ? 0 : displays.front().displayID;
}

QScreen* recordingScreen(std::uint32_t displayID) {
    const auto displays = recordingDisplays();
    for (QScreen* screen : QGuiApplication::screens())
        if (const CaptureDisplay* display = shownOn(*screen, displays); display && display->displayID == displayID)
            return screen;
    // One output that Qt shows as the whole root (a server without RandR outputs Qt reads).
    if (displays.size() == 1 && displays.front().displayID == displayID && QGuiApplication::screens().size() == 1)
        return QGuiApplication::primaryScreen();
    return nullptr;
}

}  // namespace tavlen
