#pragma once
// Which display or window a picked content rectangle stands for, when the picker named none: the
// one cached source whose size matches. A desktop portal's answer carries only a size.
#include "core/recording/ScreenGeometry.h"
#include "core/recording/ScreenRecordingError.h"
#include "core/recording/ScreenRecordingSource.h"
#include "platform/capture/CaptureContent.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace tavlen {

struct SourceSizeMatching {
    // Strict bounds, in points, on the width and the height difference each.
    static constexpr double displayTolerance = 1.0;
    static constexpr double windowTolerance = 2.0;

    struct Candidate {
        std::uint32_t id = 0;
        ScreenSize size;
    };
    using Outcome = std::variant<ScreenRecordingSource, ScreenRecordingError>;

    // The ids of the candidates, in their order, whose width and height each differ from `size`
    // by strictly less than `tolerance`. A size that is not finite matches nothing.
    static std::vector<std::uint32_t> matches(const std::vector<Candidate>& candidates, ScreenSize size,
                                              double tolerance);

    // One match: that display (window); several: `ambiguousSource`; none: `sourceUnavailable`.
    static Outcome displaySource(const std::vector<platform::capture::CaptureDisplay>& displays, ScreenSize size);
    static Outcome windowSource(const std::vector<platform::capture::CaptureWindow>& windows, ScreenSize size);
};

}  // namespace tavlen
