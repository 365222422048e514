#include "core/recording/ScreenRecordingDiskBudget.h"

#include <limits>

namespace tavlen {

namespace {

constexpr std::int64_t runtimeWarningFloorBytes = 268435456;  // 256 MiB
// m / 4 passes the 256 MiB floor from here on.
constexpr std::int64_t quarterRuleFromBytes = 1073741828;
// 2^63: the first double past the 64-bit range.
constexpr double int64RangeEnd = 9223372036854775808.0;

}  // namespace

std::int64_t ScreenRecordingDiskBudget::minimumRequiredBytes(const ScreenSize& pixelSize, ProjectFrameRate frameRate,
                                                             double seconds) {
    const double bytesPerSecond =
        pixelSize.width * pixelSize.height * 0.1 * static_cast<double>(frameRate.fps()) * 0.125;
    const double estimate = bytesPerSecond * seconds;
    // Also takes NaN, negative sizes and durations to the floor.
    if (!(estimate > static_cast<double>(absoluteFloorBytes))) return absoluteFloorBytes;
    if (estimate >= int64RangeEnd) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(estimate);
}

std::int64_t ScreenRecordingDiskBudget::runtimeWarningBytes(const ScreenSize& pixelSize, ProjectFrameRate frameRate) {
    const std::int64_t required = minimumRequiredBytes(pixelSize, frameRate, estimateWindowSeconds);
    if (required < quarterRuleFromBytes) return runtimeWarningFloorBytes;
    return required / 4;
}

bool ScreenRecordingDiskBudget::isConsistent(const ScreenSize& pixelSize, ProjectFrameRate frameRate) {
    return runtimeWarningBytes(pixelSize, frameRate) < minimumRequiredBytes(pixelSize, frameRate, estimateWindowSeconds);
}

}  // namespace tavlen
