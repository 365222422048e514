#include "Tavlen/editor/recording/RecordingScreens.h"

#include "platform/capture/CaptureContent.h"
#include "platform/capture/CaptureStream.h"

#include <QGuiApplication>
#include <QScreen>

#include <vector>

namespace tavlen {

namespace {

// The displays of the X session the application shows on; empty without one.
std::vector<platform::capture::CaptureDisplay> recordingDisplays() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    try {
        return platform::capture::CaptureContent::current(true).displays;
    } catch (const platform::capture::CaptureError&) {
        return {};
    }
}

}  // namespace

std::uint32_t recordingDisplayID(const QScreen* screen) {
    const auto displays = recordingDisplays();
    if (screen) {
        const std::string name = screen->name().toStdString();
        for (const auto& display : displays)
            if (!name.empty() && display.name == name) return display.displayID;
    }
    for (const auto& display : displays)
        if (display.isMain) return display.displayID;
    return displays.empty() ? 0 : displays.front().displayID;
}

QScreen* recordingScreen(std::uint32_t displayID) {
    const auto displays = recordingDisplays();
    for (const auto& display : displays) {
        if (display.displayID != displayID) continue;
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->name().toStdString() == display.name) return screen;
        // One output that Qt shows as the whole root (a server without RandR outputs Qt reads).
        if (displays.size() == 1 && QGuiApplication::screens().size() == 1) return QGuiApplication::primaryScreen();
    }
    return nullptr;
}

}  // namespace tavlen
