#pragma once
// How far apart the ruler's labelled ticks are at a zoom, and the text of a label:
// short spacings are whole frames labelled with a frame count, long ones whole seconds.

#include "core/media/ProjectFrameRate.h"

#include <string>

namespace tavlen {

struct RulerScale {
    double major = 1;     // seconds between labelled ticks
    int minorCount = 1;   // equal parts of each major interval
    bool showsFrames = false;

    // Labels need at least this many points between them.
    static constexpr double minimumSpacing = 76;

    static RulerScale choose(ProjectFrameRate frameRate, double pixelsPerSecond);
    // Minutes and seconds (minutes are not wrapped into hours), with the frame in the
    // second appended when the scale shows frames.
    static std::string label(double time, ProjectFrameRate frameRate, bool showsFrames);

    friend bool operator==(const RulerScale&, const RulerScale&) = default;
};

}  // namespace tavlen
