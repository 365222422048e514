#pragma once
// The ffmpeg filter text of a clip's picture fades, for a clip drawn over other video: the
// fades act on the alpha channel, so the clip fades to what lies below it instead of to black.
// Callers pass the clip's effective fades (`EditClip::effectiveVideoFades`).
#include <string>

namespace tavlen::VideoFadeFilter {

// Empty, or a comma followed by the fade-in and fade-out parts, to append to a non-empty chain.
std::string text(double fadeIn, double fadeOut, double duration);
// Seconds rounded to 3 decimals, whole values as integers, written without the locale.
std::string number(double seconds);

}  // namespace tavlen::VideoFadeFilter
