// The machine's answers to the AI's screen-recording tools: the X server's RandR monitors and
// EWMH client list, Qt's screens and the desktop portal on Wayland, the PulseAudio server's
// sources.
#include "Tavlen/ai/recording/AIScreenSystem.h"

#include "Tavlen/editor/recording/MicrophoneAccessCheck.h"
#include "Tavlen/editor/recording/RecordingScreens.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingOptions.h"
#include "platform/capture/CaptureContent.h"
#include "platform/capture/PulseAudioCapture.h"
#include "platform/capture/ScreenCaptureEngine.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>


namespace tavlen {

namespace {

using platform::capture::CaptureContent;
using platform::capture::CaptureDisplay;
using platform::capture::CaptureWindow;
using platform::capture::CaptureWindowType;

// Menus, tooltips, notifications, toolbars and other windows outside the ordinary stack float
// above it, as a panel's layer does elsewhere; only layer 0 is recorded.
constexpr std::int32_t floatingWindowLayer = 3;

AIScreenSourceMatch::Display aiDisplay(const CaptureDisplay& d) {
    return {d.displayID,
            d.name,
            {d.bounds.x, d.bounds.y, d.bounds.width, d.bounds.height},
            {double(d.pixelWidth), double(d.pixelHeight)},
            d.isMain};
}

bool isDesktopElement(const CaptureWindow& w) {
    return w.type == CaptureWindowType::desktop || w.type == CaptureWindowType::dock;
}

std::int32_t windowLayer(const CaptureWindow& w) {
    if (w.isOverrideRedirect) return floatingWindowLayer;
    switch (w.type) {
        case CaptureWindowType::unspecified:
        case CaptureWindowType::normal:
        case CaptureWindowType::dialog:
            // Kept above or below the others is the user's choice for an ordinary window: it
            // stays on the ordinary layer. Only panels, docks and the desktop float.
            return 0;
        default:
            return floatingWindowLayer;
    }
}

class SystemAIScreenSystem final : public AIScreenSystem {
public:
    explicit SystemAIScreenSystem(std::string displayName) : displayName_(std::move(displayName)) {}

    std::vector<AIScreenSourceMatch::Display> displays() override {
        std::vector<AIScreenSourceMatch::Display> out;
        for (const CaptureDisplay& d : captureDisplays()) out.push_back(aiDisplay(d));
        return out;
    }

    std::vector<AIScreenSourceMatch::Window> windows() override {
        // Wayland gives no window list: the portal's own picker names windows there.
        if (recordingThroughPortal()) return {};
        CaptureContent content;
        try {
            content = CaptureContent::current(false, displayName_);
        } catch (const std::exception&) {
            return {};
        }
        std::vector<AIScreenSourceMatch::Window> out;
        for (auto it = content.windows.rbegin(); it != content.windows.rend(); ++it) {
            const CaptureWindow& w = *it;
            if (!w.isOnScreen || w.isMinimised || isDesktopElement(w)) continue;
            AIScreenSourceMatch::Window window;
            window.id = w.windowID;
            window.app = w.applicationName;
            window.title = w.title;
            window.frame = {w.frame.x, w.frame.y, w.frame.width, w.frame.height};
            window.layer = windowLayer(w);
            // Only windows that asked to stay out of captures (the Stop panel, the region
            // indicator) are not shared; Orvik's main and project windows are recordable.
            window.shareable = !w.isCaptureExcluded;
            out.push_back(std::move(window));
        }
        return out;
    }

    std::vector<AIScreenSourceMatch::Microphone> microphones() override {
        std::vector<AIScreenSourceMatch::Microphone> out;
        for (const auto& device : ScreenRecordingOptions::microphoneDevices()) out.push_back({device.id, device.name});
        return out;
    }

    std::optional<std::string> defaultMicrophoneID() override {
        try {
            return platform::capture::PulseAudioCapture::defaultMicrophone();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    bool screenCaptureAllowed() override {
        // X11 grants every client of the display its pictures; on Wayland the desktop portal asks
        // the user when a recording begins, so it only has to be there.
        if (recordingThroughPortal()) {
            QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
            if (!bus) return false;
            const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
            if (bus->isServiceRegistered(portal).value()) return true;
            return bus->activatableServiceNames().value().contains(portal);
        }
        try {
            return !CaptureContent::currentDisplays(displayName_).empty();
        } catch (const std::exception&) {
            return false;
        }
    }

    // There is nothing to ask ahead: X has no such question, and the portal asks as it starts.
    void requestScreenCaptureAccess() override {}

    bool resetScreenCapturePermissionForNewBuild() override {
        return platform::capture::resetScreenCapturePermissionIfNewBuild();
    }

    // The user's programs may record the user's sound sources; only a sound server that does not
    // answer keeps a microphone out (a source it refuses shows when the recording opens it).
    MicrophoneAccess microphoneAccess() override {
        try {
            platform::capture::PulseAudioCapture::microphones();
            return MicrophoneAccess::authorized;
        } catch (const std::exception&) {
            return MicrophoneAccess::denied;
        }
    }

    void requestMicrophoneAccess(const std::string& deviceID, std::function<void(bool)> answer) override {
        microphoneCheck_.request(deviceID, std::move(answer));
    }

    CaptureContent shareableContent() override {
        if (recordingThroughPortal()) {
            CaptureContent content;
            content.displays = recordingDisplays();
            return content;
        }
        return CaptureContent::current(false, displayName_);
    }

private:
    std::vector<CaptureDisplay> captureDisplays() {
        if (recordingThroughPortal()) return recordingDisplays();
        try {
            return CaptureContent::currentDisplays(displayName_);
        } catch (const std::exception&) {
            return {};
        }
    }

    std::string displayName_;
    MicrophoneAccessCheck microphoneCheck_;
};

}  // namespace

std::unique_ptr<AIScreenSystem> makeSystemAIScreenSystem(std::string displayName) {
    return std::make_unique<SystemAIScreenSystem>(std::move(displayName));
}

}  // namespace tavlen
