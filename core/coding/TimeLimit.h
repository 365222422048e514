#pragma once
// The one bound on a time in seconds that comes from outside: a position or a length on the
// timeline, in a source file or of a subtitle, read from a project file, a media probe or a
// tool call. 100 hours takes in a recording of several days' streams or a camera's long take,
// the most a subtitle file's two-digit hours write, and it keeps every sum and product of such
// times (an end, a frame count, a time in 1/600 s or in milliseconds as a 32-bit count) in
// range, so nothing worked out from them is ever infinite and no writer meets such a number.
#include <cmath>
#include <optional>

namespace tavlen::TimeLimit {

inline constexpr double maximumSeconds = 100.0 * 60 * 60;

// `seconds` brought into -maximumSeconds … maximumSeconds. A number that is not finite is
// left as it is: the record's repair puts its field's default in its place.
inline double clamped(double seconds) {
    if (!std::isfinite(seconds)) return seconds;
    if (seconds > maximumSeconds) return maximumSeconds;
    if (seconds < -maximumSeconds) return -maximumSeconds;
    return seconds;
}

// A saved time that is never before 0 (a start on the timeline, a fade, a transition): one
// before 0 reads as 0, and one past the bound, which only a damaged number reaches, reads
// as 0 too, so that no export runs for days because of it. The bound itself is a time every way in
// takes, and is kept.
inline double savedNonNegative(double seconds) {
    if (!std::isfinite(seconds)) return seconds;
    return seconds <= 0 || seconds > maximumSeconds ? 0 : seconds;
}

// A saved time that only a damaged number takes past the bound (a clip's start in its file
// or on the timeline): past the bound, either way, it reads as 0; within it, it stays for the
// clip's repair to judge.
inline double savedWithinLimit(double seconds) {
    if (!std::isfinite(seconds)) return seconds;
    return std::fabs(seconds) > maximumSeconds ? 0 : seconds;
}

// A saved length of a text, shape or look: above 0 and within the bound, or else
// `fallback`, the length a new one gets.
template <int FallbackSeconds>
inline double savedLength(double seconds) {
    if (!std::isfinite(seconds)) return seconds;
    return seconds > 0 && seconds <= maximumSeconds ? seconds : FallbackSeconds;
}

// A saved time that is never before 0 and that a damaged later one should not move before the
// others (a key's time in its source, a subtitle cue's start and end): brought into
// 0 … maximumSeconds.
inline double savedFromZero(double seconds) {
    if (!std::isfinite(seconds)) return seconds;
    return seconds < 0 ? 0 : seconds > maximumSeconds ? maximumSeconds : seconds;
}

// A saved length read as saved, also at or below 0 (the next edit brings it into range): only
// one past the bound, either way, reads as `fallback`, the length a new one gets.
template <int FallbackSeconds>
inline double savedSignedLength(double seconds) {
    if (!std::isfinite(seconds)) return seconds;
    return std::fabs(seconds) <= maximumSeconds ? seconds : FallbackSeconds;
}

inline std::optional<double> clampedOptional(std::optional<double> seconds) {
    if (seconds) *seconds = clamped(*seconds);
    return seconds;
}

}  // namespace tavlen::TimeLimit
