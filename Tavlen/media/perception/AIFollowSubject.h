#pragma once
// A crop window that travels with a moving subject: the subject findings of a clip's sampled
// frames become a smoothed, simplified path of window centres that glides inside a shot and
// jumps at a cut, and that path becomes one framing whose follow list keys the clip's centre.
#include "Tavlen/media/perception/AIFollowPoint.h"
#include "Tavlen/media/perception/AIFrameFit.h"

#include <optional>
#include <utility>
#include <vector>

namespace tavlen {

struct AIFollowSubject {
    using Point = AIFollowSubjectPoint;
    struct Sample {
        double time = 0;
        AISubjectFocus::FrameFindings findings;
    };
    struct Path {
        std::vector<Point> points;  // one per sample, or none when no sample had a subject
        int found = 0;
    };

    static constexpr double tolerance = 0.015;
    static constexpr double smoothingSeconds = 0.75;

    static Path path(const std::vector<Sample>& samples, bool preferText, double windowWidth, double windowHeight);
    static std::optional<std::pair<double, double>> extent(const std::vector<Point>& points);
    static std::vector<Point> simplify(const std::vector<Point>& points, double tolerance);
    static std::vector<Point> positions(const std::vector<Point>& path, std::vector<double> cuts, double windowWidth,
                                        double windowHeight, const TimelineRect& region, double gap);
    static std::optional<AIFrameFit::Framing> framing(const std::vector<Point>& points, double windowWidth,
                                                      double windowHeight);
};

}  // namespace tavlen
