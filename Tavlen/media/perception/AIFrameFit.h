#pragma once
// The framing arithmetic behind a clip edit's picture arguments: crop insets of a visible
// source rectangle, the crop and placement that fill the canvas around a point, and how a clip
// is framed now. Pure computation on plain values; the argument reading lives with the tools.
#include "model/timeline/EditClip.h"
#include "Tavlen/media/perception/AIFollowPoint.h"

#include <optional>
#include <vector>

namespace tavlen {

struct AIFrameFit {
    enum class Fit { fit, fill };
    enum class Focus { subject, text, center };

    struct Framing {
        std::optional<ClipCrop> crop;
        std::optional<ClipPlacement> placement;  // none: the clip's fitted default
        bool replacesMotion = false;
        std::vector<AIFollowSubjectPoint> follow;
        friend bool operator==(const Framing&, const Framing&) = default;
    };

    struct Request {
        std::optional<Fit> fit;
        Focus focus = Focus::subject;
        std::optional<FocusPoint> focusPoint;
        std::optional<ClipCrop> crop;
        std::optional<TimelineRect> region;
        bool removeBlackBars = false;
        std::optional<double> x, y, scale;
        bool follow = true;
        friend bool operator==(const Request&, const Request&) = default;
    };

    struct Measurement {
        double centerX = 0.5;
        double centerY = 0.5;
        double scale = 1;
        bool stretched = false;
        std::optional<ClipCrop> crop;
        bool fillsFrame = false;
        bool untouched = true;
        friend bool operator==(const Measurement&, const Measurement&) = default;
    };

    static constexpr double maximumInset = 0.45;

    static std::optional<ClipCrop> cropFor(const TimelineRect& visible);
    // The visible part of the source under a crop: the whole picture without one.
    static TimelineRect visibleRect(const std::optional<ClipCrop>& crop);
    static std::optional<Framing> fill(const EditClip& clip, double canvasWidth, double canvasHeight,
                                       const TimelineRect& region, FocusPoint focus);
    static Measurement measure(const EditClip& clip, double canvasWidth, double canvasHeight);
};

}  // namespace tavlen
