#pragma once
// Shot boundaries from per-frame measurements of a video: the frames at which the picture
// cuts to a new shot, and the shots between them. Pure arithmetic on lists of numbers.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tavlen {

struct AIShotDetector {
    struct Shot {
        double start = 0, end = 0;  // seconds of the file
        friend bool operator==(const Shot&, const Shot&) = default;
    };
    // A frame picture: RGB bytes, row after row from the top.
    using Picture = std::vector<std::uint8_t>;

    // The thresholds of the measures.
    static constexpr double changeThreshold = 0.06;
    static constexpr double darkThreshold = 0.06;
    static constexpr double shortRunSeconds = 0.5;
    static constexpr double peakOverLevel = 3;
    static constexpr double stillLevel = 0.000001;
    static constexpr double minimumSpacing = 0.6;
    static constexpr double minimumBeforeEnd = 0.3;

    // Mean absolute byte difference / 255; 1 for pictures of different sizes or an empty first.
    static double difference(const Picture& a, const Picture& b);
    // Mean Rec. 601 luma / 255; 0 below one pixel.
    static double brightness(const Picture& picture);
    // The mean change of at most two frames either side of the run [first, last] (never index 0).
    static double localLevel(const std::vector<double>& changes, std::size_t first, std::size_t last);
    // The middle of every dark run that lies between bright frames.
    static std::vector<std::size_t> darkGapCuts(const std::vector<double>& brightness);
    // The frames that begin new shots, ascending.
    static std::vector<std::size_t> cuts(const std::vector<double>& changes, const std::vector<double>& brightness,
                                         const std::vector<double>& times);
    // The shots of [start, end) between the cut times that lie strictly inside it.
    static std::vector<Shot> shots(std::vector<double> cutTimes, double start, double end);
    // The shots cut to [start, end); a piece of 0.01 s or less is dropped.
    static std::vector<Shot> trim(const std::vector<Shot>& shots, double start, double end);

    struct Page {
        std::vector<std::pair<int, Shot>> shots;  // 1-based numbers in the whole list
        std::optional<double> nextStart;
        friend bool operator==(const Page&, const Page&) = default;
    };
    // Up to `limit` (at least 1) shots from the first that ends after `after` + 0.001.
    static Page page(const std::vector<Shot>& shots, std::optional<double> after, int limit);
};

}  // namespace tavlen
