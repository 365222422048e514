#pragma once
// What a record_screen start records, once the AI's words are matched: the recorder's source and
// capture filter, and a short phrase naming it for the job's texts.
#include "core/recording/ScreenRecordingSource.h"
#include "platform/capture/CaptureStream.h"

#include <optional>
#include <string>

namespace tavlen {

struct ResolvedScreenSource {
    // None for an area the user drags.
    std::optional<ScreenRecordingSource> source;
    // For a display or a window; a region's capture is cut from its display by the recorder.
    std::optional<platform::capture::CaptureContentFilter> filter;
    std::string description;
    bool operator==(const ResolvedScreenSource&) const = default;
};

}  // namespace tavlen
