#pragma once
// The frozen description of one recording session, and the rules that name its files.
// Paths are absolute file paths (the `…URL` names are kept so the records read alike).
#include "core/media/ProjectFrameRate.h"
#include "core/recording/ScreenGeometry.h"
#include "core/recording/ScreenRecordingFileNaming.h"
#include "core/recording/ScreenRecordingSettings.h"
#include "core/recording/ScreenRecordingSource.h"
#include "platform/system/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

struct ScreenRecordingRequest {
    enum class TemporaryKind { main, microphone };
    static std::string_view rawValue(TemporaryKind kind);  // "main", "microphone"

    platform::Uuid sessionID;
    ScreenRecordingSource source = ScreenRecordingSource::display(0);
    bool capturesSystemAudio = false;
    MicrophoneConfiguration microphone = MicrophoneConfiguration::disabled();
    CursorConfiguration cursor;
    ProjectFrameRate frameRate;
    std::string outputURL;           // final place of the movie
    ScreenSize capturePixelSize;  // even, at least 2, longest side at most 4096
    std::int64_t documentGeneration = 0;
    std::string canvasRatioSnapshot;  // "auto", "wide16x9", … as the project had it
    std::int64_t canvasEditGeneration = 0;
    bool projectHadVisualMedia = false;
    std::optional<std::string> microphoneOutputOverride;

    // The override when set, else the default sibling of the movie.
    std::string microphoneURL() const;
    // "<folder>/<stem>-Mic.m4a" beside `output`: Talk.mov gives Talk-Mic.m4a.
    static std::string defaultMicrophoneURL(const std::string& output);
    // The free-name rule applied to the default microphone file of `output` (the default
    // itself when every numbered name is taken).
    static std::string availableMicrophoneURL(
        const std::string& output, const ScreenRecordingFileNaming::IsTaken& isTaken);
    // The hidden file the writer fills: "." + stem + "." + session id + ".partial" + the
    // extension, in the folder of the file's final place.
    std::string temporaryURL(TemporaryKind kind) const;
    // The same rule for any final path and session.
    static std::string temporaryPath(const std::string& finalPath, const platform::Uuid& sessionID);

    friend bool operator==(const ScreenRecordingRequest&, const ScreenRecordingRequest&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::ScreenRecordingRequest> {
    std::size_t operator()(const tavlen::ScreenRecordingRequest& r) const noexcept;
};
