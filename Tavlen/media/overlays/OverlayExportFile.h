#pragma once
// One exported overlay picture or picture sequence, and how the export's ffmpeg run reads
// it: input arguments and the overlay statements chained onto the current video label.

#include <string>
#include <variant>
#include <vector>

namespace tavlen {

struct OverlayExportFile {
    struct Sequence {
        int frameCount = 0;
        friend bool operator==(const Sequence&, const Sequence&) = default;
    };
    struct Looping {
        int framesPerCycle = 1;
        friend bool operator==(const Looping&, const Looping&) = default;
    };
    struct Still {
        friend bool operator==(const Still&, const Still&) = default;
    };
    using Source = std::variant<Sequence, Looping, Still>;
    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    std::string pattern;  // relative to the export work folder
    Source source = Still{};
    Point origin;         // top-left corner on the output canvas, pixels
    double timelineStart = 0;
    double timelineEnd = 0;

    // Appends inputs, arguments and statements for `files` in order (later ones on top),
    // moving `currentLabel` along and taking label numbers from `labelCounter`.
    static void filterGraph(const std::vector<OverlayExportFile>& files, std::vector<std::string>& arguments,
                            std::vector<std::string>& inputs, std::string& currentLabel,
                            std::vector<std::string>& statements, int& labelCounter, double frameRate);
    // True from start (inclusive) to end (exclusive).
    static std::string enableExpression(double start, double end);

    friend bool operator==(const OverlayExportFile&, const OverlayExportFile&) = default;
};

}  // namespace tavlen
