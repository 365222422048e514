#pragma once
// Which windows the window picker offers: ordinary application windows (kept above or not) that
// are on screen and big enough to be worth recording, never this application's own.
#include "platform/capture/CaptureContent.h"

#include <cstdint>
#include <vector>

namespace tavlen {

struct RecordableWindows {
    // Smallest width and height, in points.
    static constexpr double minimumSide = 80;

    // Normal (or untyped) managed windows, on screen, at least `minimumSide` each way,
    // not in `excludedWindowIDs` and not of the process `ownProcessID`.
    static bool admits(const platform::capture::CaptureWindow& window, const std::vector<std::uint32_t>& excludedWindowIDs,
                       std::int32_t ownProcessID);
    // The admitted windows, in their order.
    static std::vector<platform::capture::CaptureWindow> filter(const std::vector<platform::capture::CaptureWindow>& windows,
                                                                const std::vector<std::uint32_t>& excludedWindowIDs,
                                                                std::int32_t ownProcessID);
};

}  // namespace tavlen
