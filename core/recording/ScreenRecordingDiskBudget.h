#pragma once
// How much free space a screen recording needs before it starts, and how low the free space may
// fall while it runs before it is stopped: both from one estimate of a recording's size.
#include "core/media/ProjectFrameRate.h"
#include "core/recording/ScreenGeometry.h"

#include <cstdint>

namespace tavlen {

struct ScreenRecordingDiskBudget {
    ScreenRecordingDiskBudget() = delete;

    // No recording starts with less than 1 GiB free.
    static constexpr std::int64_t absoluteFloorBytes = 1073741824;
    // The estimate covers the first two minutes.
    static constexpr double estimateWindowSeconds = 120.0;

    // 0.1 bit per pixel and frame over the seconds, never below the floor. A size or duration
    // that is not a number gives the floor; an estimate past the 64-bit range gives its largest
    // value.
    static std::int64_t minimumRequiredBytes(const ScreenSize& pixelSize, ProjectFrameRate frameRate, double seconds);
    // A quarter of the two-minute estimate, never below 256 MiB.
    static std::int64_t runtimeWarningBytes(const ScreenSize& pixelSize, ProjectFrameRate frameRate);
    // Whether the warning threshold lies below what a start requires.
    static bool isConsistent(const ScreenSize& pixelSize, ProjectFrameRate frameRate);
};

}  // namespace tavlen
