/*
 * Picks the ruler's tick spacing for a zoom and writes the text for a time on it. The spacing
 * comes from a table of frame steps followed by whole seconds, and the chosen scale carries the
 * flag that tells which of the two label forms suits it.
 */
#include "model/rules/RulerScale.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tavlen {

RulerScale RulerScale::choose(ProjectFrameRate frameRate, double pps) {
    const int fps = frameRate.fps();
    const double frame = 1.0 / fps;
    const std::array<RulerScale, 14> scales{{
        {frame, 1, true},
        {2 * frame, 2, true},
        {5 * frame, 5, true},
        {10 * frame, 10, true},
        {(fps / 2) * frame, 5, true},
        {1, 5, false},
        {2, 4, false},
        {5, 5, false},
        {10, 5, false},
        {30, 6, false},
        {60, 6, false},
        {120, 4, false},
        {300, 5, false},
        {600, 5, false},
    }};
    // The first spacing that is wide enough wins: at 30 fps and 100 points per second, 15 frames
    // span 50 points, under the 76 needed, so 1 second with 100 points is taken.
    for (const RulerScale& s : scales)
        if (s.major * pps >= minimumSpacing) return s;
    // Reached when even 600 seconds span less than 76 points, below about 0.127 points per second.
    return scales.back();
}

std::string RulerScale::label(double time, ProjectFrameRate frameRate, bool showsFrames) {
    const std::int64_t fps = frameRate.fps();
    // Rounding to a whole frame comes first so that all parts agree: 75.5 s at 30 fps is frame
    // 2265, giving 01:15:15 with frames and 01:15 without.
    const double scaled = std::round(time * static_cast<double>(fps));  // halves away from zero
    // Non-finite or huge times have no meaningful label; the ruler never asks for them.
    if (!std::isfinite(scaled) || std::abs(scaled) > 9.0e15) return "--:--";
    const auto frames = static_cast<std::int64_t>(scaled);
    const std::int64_t seconds = frames / fps;
    const std::int64_t minutes = seconds / 60;
    char buffer[64];
    if (showsFrames)
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(minutes),
                      static_cast<long long>(seconds - 60 * minutes), static_cast<long long>(frames - seconds * fps));
    else
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>(minutes),
                      static_cast<long long>(seconds - 60 * minutes));
    return buffer;
}

}  // namespace tavlen
