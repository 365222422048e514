#pragma once
// What a picker hands back when the user has chosen: what kind of content, the displays or
// windows it named (a desktop portal may name none), and the content's rectangle in points.
#include "core/recording/ScreenGeometry.h"

#include <cstdint>
#include <vector>

namespace tavlen {

struct ScreenRecordingContentPick {
    enum class Style { none, display, window, application };
    Style style = Style::none;
    std::vector<std::uint32_t> includedIDs;  // displays for a display pick, windows for a window pick
    ScreenRect contentRect;
    friend bool operator==(const ScreenRecordingContentPick&, const ScreenRecordingContentPick&) = default;
};

}  // namespace tavlen
