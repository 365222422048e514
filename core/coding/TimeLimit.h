#pragma once
// The one bound on a time in seconds that comes from outside: a position or a length on the
// timeline, in a source file or of a subtitle, read from a project file, a media probe or a
// tool call. 24 hours is far beyond any edit, and it keeps every sum and product of such
// times (an end, a frame count, a time in 1/600 s) far from a double's overflow, so nothing
// worked out from them is ever infinite and no writer meets such a number.
#include <cmath>
#include <optional>

namespace tavlen::TimeLimit {

inline constexpr double maximumSeconds = 24.0 * 60 * 60;

// `seconds` brought into -maximumSeconds … maximumSeconds. A number that is not finite is
// left as it is: the record's repair puts its field's default in its place.
inline double clamped(double seconds) {
    if (!std::isfinite(seconds)) return seconds;
    if (seconds > maximumSeconds) return maximumSeconds;
    if (seconds < -maximumSeconds) return -maximumSeconds;
    return seconds;
}

inline std::optional<double> clampedOptional(std::optional<double> seconds) {
    if (seconds) *seconds = clamped(*seconds);
    return seconds;
}

}  // namespace tavlen::TimeLimit
