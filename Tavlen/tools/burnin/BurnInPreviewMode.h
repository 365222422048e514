#pragma once
// How the Burn In tool previews subtitles: the video plays with the subtitle drawn by the
// application, or ffmpeg renders one frame with the subtitles burned in. Stored by its raw
// value; an unknown stored value reads as playback.
#include <array>
#include <string_view>

namespace tavlen {

enum class BurnInPreviewMode { playback, exactFrame };

inline constexpr std::array<BurnInPreviewMode, 2> kAllBurnInPreviewModes = {BurnInPreviewMode::playback,
                                                                            BurnInPreviewMode::exactFrame};

inline std::string_view rawValue(BurnInPreviewMode mode) {
    return mode == BurnInPreviewMode::exactFrame ? "exactFrame" : "playback";
}

inline BurnInPreviewMode burnInPreviewModeFromRaw(std::string_view raw) {
    return raw == "exactFrame" ? BurnInPreviewMode::exactFrame : BurnInPreviewMode::playback;
}

// The segment's title, an interface text in English.
inline const char* title(BurnInPreviewMode mode) {
    return mode == BurnInPreviewMode::exactFrame ? "Exact frame" : "Play";
}

}  // namespace tavlen
