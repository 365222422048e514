#pragma once
// What a screen recording is asked to capture before its source and file are settled, and the
// small services around a recording: the remembered folder, the microphones and their access.
#include "core/recording/ScreenRecordingSettings.h"
#include "core/recording/ScreenRecordingSource.h"
#include "platform/capture/CaptureStream.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSettings;

namespace platform::capture {
struct AudioSourceInfo;
}

namespace tavlen {

// A source decided before the session began; no picker or region panel is shown for it.
struct ScreenRecordingPresetSource {
    ScreenRecordingSource source;
    // The filter that captures that source, when it was made beforehand (a region needs none).
    std::optional<platform::capture::CaptureContentFilter> filter;

    friend bool operator==(const ScreenRecordingPresetSource&, const ScreenRecordingPresetSource&) = default;
};

struct ScreenRecordingMicrophoneDevice {
    std::string id;    // what MicrophoneConfiguration::device carries: the sound server's source name
    std::string name;  // what the user reads
    friend bool operator==(const ScreenRecordingMicrophoneDevice&, const ScreenRecordingMicrophoneDevice&) = default;
};

struct ScreenRecordingOptions {
    enum class SourceKind { display, window, region };
    static constexpr std::array<SourceKind, 3> allSourceKinds{SourceKind::display, SourceKind::window,
                                                              SourceKind::region};
    static std::string_view rawValue(SourceKind kind);  // "display", "window", "region"
    static std::optional<SourceKind> sourceKindFromRaw(std::string_view raw);

    static constexpr const char* lastDirectoryKey = "screenRecording.lastDirectory";

    // The setup view's starting point: a display, free ratio, no preset, the computer's sound,
    // no microphone, the default pointer, no output yet.
    SourceKind sourceKind = SourceKind::display;
    RegionAspectRatio regionRatio = RegionAspectRatio::free;
    std::optional<ScreenRecordingPresetSource> preset;
    bool capturesSystemAudio = true;
    MicrophoneConfiguration microphone = MicrophoneConfiguration::disabled();
    CursorConfiguration cursor = CursorConfiguration::defaultConfiguration();
    std::optional<std::string> outputURL;  // absolute path of the movie, once settled

    // The folder of the last recording a user started, when it still is a folder; else the
    // default folder. A stale stored value is left for the next recording to overwrite.
    static std::string lastDirectory();
    static std::string lastDirectory(const QSettings& settings);
    // Stores the folder of a recording the user starts (never for the AI's recordings).
    static void rememberDirectory(const std::string& folder);
    static void rememberDirectory(QSettings& settings, const std::string& folder);
    // The user's Downloads folder when there is one, else the home folder.
    static std::string defaultDirectory();
    // A folder a recording can be written into: a directory this user may write and enter.
    static bool isWritableFolder(const std::string& folder);

    // The sound server's microphones in its order; empty without a server or a microphone.
    static std::vector<ScreenRecordingMicrophoneDevice> microphoneDevices();
    // The devices of `sources`, each under a name of its own: sources that read alike ("Sine
    // source at 440 Hz" twice) are told apart by their rates ("… (44.1 kHz)", "… (48 kHz)"),
    // else by their source names.
    static std::vector<ScreenRecordingMicrophoneDevice> microphoneDevices(
        const std::vector<platform::capture::AudioSourceInfo>& sources);
    // Linux grants every program of the user its sound sources: there is no permission to ask,
    // so the answer is always yes.
    static bool requestMicrophoneAccess() { return true; }
    // Whether the sound server lets us record the source `deviceID`: false when it refuses the
    // connection, or when that source can't be opened for recording. Blocks for up to a few
    // seconds while the server answers: call it off the main thread.
    static bool requestMicrophoneAccess(const std::string& deviceID);

    friend bool operator==(const ScreenRecordingOptions&, const ScreenRecordingOptions&) = default;
};

}  // namespace tavlen
