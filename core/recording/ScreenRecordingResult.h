#pragma once
// What a recording session produced. Paths are absolute file paths.
#include "core/media/ProjectFrameRate.h"
#include "core/recording/ScreenGeometry.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tavlen {

struct ScreenRecordingResult {
    std::string mainURL;                       // the movie
    std::optional<std::string> microphoneURL;  // the microphone file, when there is one
    double duration = 0;                       // seconds
    ScreenSize pixelSize;
    ProjectFrameRate frameRate;
    bool isPartial = false;                    // ended early or incomplete
    std::optional<std::string> partialReason;  // user-readable, when partial

    friend bool operator==(const ScreenRecordingResult&, const ScreenRecordingResult&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::ScreenRecordingResult> {
    std::size_t operator()(const tavlen::ScreenRecordingResult& r) const noexcept;
};
