#include "Tavlen/editor/recording/RecordingScreens.h"

#include "platform/capture/CaptureContent.h"

#include <QGuiApplication>
#include <QScreen>

#include <exception>
#include <optional>

namespace tavlen {

namespace {

namespace rcap = platform::capture;

// The X server's displays; none off X (offscreen, Wayland) or when the server cannot be read.
std::optional<rcap::CaptureContent> recordingXDisplays() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    try {
        return rcap::CaptureContent::current(false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::uint32_t displayIDAmong(const QScreen* screen, const std::optional<rcap::CaptureContent>& content) {
    if (!content) return 0;
    if (screen) {
        // Qt names an X screen after its RandR output; the rectangle settles a name it lacks.
        const std::string name = screen->name().toStdString();
        for (const rcap::CaptureDisplay& d : content->displays)
            if (!name.empty() && d.name == name) return d.displayID;
        const QRect g = screen->geometry();
        for (const rcap::CaptureDisplay& d : content->displays)
            if (d.bounds.x == g.x() && d.bounds.y == g.y() && d.bounds.width == g.width() &&
                d.bounds.height == g.height())
                return d.displayID;
    }
    const rcap::CaptureDisplay* main = content->mainDisplay();
    return main ? main->displayID : 0;
}

}  // namespace

std::uint32_t recordingDisplayID(const QScreen* screen) { return displayIDAmong(screen, recordingXDisplays()); }

QScreen* recordingScreen(std::uint32_t id) {
    const auto content = recordingXDisplays();
    for (QScreen* screen : QGuiApplication::screens())
        if (displayIDAmong(screen, content) == id) return screen;
    return nullptr;
}

}  // namespace tavlen
