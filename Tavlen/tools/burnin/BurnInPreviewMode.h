#pragma once
// How the Burn In tool previews subtitles: the video plays with the subtitles drawn live, or
// ffmpeg burns them into one exact frame. Stored under "burnInPreviewMode" by raw value.
#include <string_view>

namespace tavlen {

enum class BurnInPreviewMode { playback, exactFrame };

inline std::string_view rawValue(BurnInPreviewMode mode) {
    return mode == BurnInPreviewMode::exactFrame ? "exactFrame" : "playback";
}
// Anything but "exactFrame" reads as playback.
inline BurnInPreviewMode burnInPreviewModeFromRaw(std::string_view raw) {
    return raw == "exactFrame" ? BurnInPreviewMode::exactFrame : BurnInPreviewMode::playback;
}

}  // namespace tavlen
