/*
 * Maps each canvas ratio to its saved name, its on-screen label and its fixed pixel size, and
 * turns a saved name back into a ratio. Reading runs through the same names as writing, so
 * rawValue is the one place where a saved spelling is set.
 */
#include "model/timeline/CanvasRatio.h"
#include "model/timeline/JsonRead.h"

namespace tavlen {

std::string_view rawValue(CanvasRatio r) {
    switch (r) {
        case CanvasRatio::automatic: return "auto";
        case CanvasRatio::wide16x9: return "wide16x9";
        case CanvasRatio::tall9x16: return "tall9x16";
        case CanvasRatio::standard4x3: return "standard4x3";
        case CanvasRatio::tall3x4: return "tall3x4";
        case CanvasRatio::square: return "square";
    }
    return "auto";
}

std::string_view label(CanvasRatio r) {
    switch (r) {
        case CanvasRatio::automatic: return "Auto";
        case CanvasRatio::wide16x9: return "16:9";
        case CanvasRatio::tall9x16: return "9:16";
        case CanvasRatio::standard4x3: return "4:3";
        case CanvasRatio::tall3x4: return "3:4";
        case CanvasRatio::square: return "1:1";
    }
    return "Auto";
}

// In each fixed size the shorter side is 1080 pixels: 16:9 gives 1920 by 1080 and 3:4 gives 1080
// by 1440.
std::optional<PixelSize> fixedRenderSize(CanvasRatio r) {
    switch (r) {
        case CanvasRatio::automatic: return std::nullopt;
        case CanvasRatio::wide16x9: return PixelSize{1920, 1080};
        case CanvasRatio::tall9x16: return PixelSize{1080, 1920};
        case CanvasRatio::standard4x3: return PixelSize{1440, 1080};
        case CanvasRatio::tall3x4: return PixelSize{1080, 1440};
        case CanvasRatio::square: return PixelSize{1080, 1080};
    }
    return std::nullopt;
}

}  // namespace tavlen

template <>
std::optional<tavlen::CanvasRatio> tavlen::json::fromRaw<tavlen::CanvasRatio>(std::string_view raw) {
    // The match is exact and case-sensitive; the label "16:9" is not accepted in place of
    // "wide16x9".
    for (auto r : kAllCanvasRatios)
        if (rawValue(r) == raw) return r;
    return std::nullopt;
}
