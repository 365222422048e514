#pragma once
// What a picture is "about": one frame's subject (faces first, then people, then substantial
// text, then the most salient region) and the dominant subject over a clip's sampled frames,
// so that a crop can be centred on it. Boxes and points are fractions of the upright picture,
// origin top-left.
#include "model/timeline/TimelineRect.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tavlen {

struct FocusPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const FocusPoint&, const FocusPoint&) = default;
};

struct AISubjectFocus {
    enum class Kind { face, person, text, salient };
    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> fromRaw(std::string_view text);

    struct FrameFindings {
        std::vector<TimelineRect> faces;
        std::vector<TimelineRect> people;
        std::vector<TimelineRect> texts;
        std::vector<TimelineRect> salient;
        friend bool operator==(const FrameFindings&, const FrameFindings&) = default;
    };

    struct Choice {
        FocusPoint point;
        std::optional<Kind> kind;
        int frames = 0;
        double spreadX = 0;
        double spreadY = 0;
        double textOverflow = 0;
        friend bool operator==(const Choice&, const Choice&) = default;
    };

    static std::optional<TimelineRect> unionOf(const std::vector<TimelineRect>& boxes);
    static std::optional<FocusPoint> bestCenter(const std::vector<TimelineRect>& boxes, double maxWidth,
                                                double maxHeight);
    static bool hasSubstantialText(const std::vector<TimelineRect>& texts);
    static std::optional<std::pair<FocusPoint, Kind>> subject(const FrameFindings& findings, bool preferText,
                                                              double maxWidth, double maxHeight);
    static Choice choose(const std::vector<FrameFindings>& frames, bool preferText, double maxWidth,
                         double maxHeight);
};

}  // namespace tavlen
