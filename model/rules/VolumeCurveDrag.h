#pragma once
// The arithmetic of a press and drag on a clip's volume line, in the line's own coordinates
// (x = 0 at the clip's start, y down; the dB scale runs from y = 3 at the ceiling to
// height - 3 at -60 dB). A drag never edits the project: it edits a copy of the clip taken
// at the press, again from that copy at every step, so the result depends only on where the
// press began and where the pointer is now.

#include "model/timeline/EditClip.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::VolumeCurveDrag {

// Drags start once the pointer has moved this far from the press (points).
inline constexpr double dragThreshold = 2;

struct Session {
    EditClip origin;   // the clip at the press
    EditClip edited;   // origin with the drag applied so far
    // The point pressed (a handle), or else the points that move together with the line
    // segment pressed (none on a clip without points: its plain volume moves).
    std::optional<std::size_t> point;
    std::vector<std::size_t> segment;
    double startX = 0, startY = 0;
    double startDecibels = 0;
    bool isDragging = false;
    double x = 0, y = 0;  // the latest pointer location
    double labelDecibels = 0;
};

// The clip's length in points: pps × sourceDuration / max(speed, 0.05).
double width(const EditClip& clip, double pixelsPerSecond);
// The timeline time under x, held inside the clip; the clip's start when pps is not positive.
double pressedTime(const EditClip& clip, double x, double pixelsPerSecond);
// The dB change of a segment drag from startY to y: the scale's whole range per
// max(height - 6, 1) points, positive upwards.
double segmentDelta(double startY, double y, double height);

Session begin(const EditClip& origin, double x, double y, double pixelsPerSecond, double height);
// One pointer step. Returns true when the step started the drag (the pointer went past the
// threshold for the first time); a step short of the threshold changes nothing.
bool update(Session& session, double x, double y, double pixelsPerSecond, double height, bool keepTime);

// The gain factor a label reads back from a dB value: 1 when not finite, 0 at or below
// -60 dB, else 10^(min(g, ceiling)/20) at most 2.
double labelFactor(double gainDB);
// "−∞ dB" at or below -60 dB (or for a factor that is not a positive number), else "%.1f dB"
// with the minus sign U+2212 and no plus sign.
std::string labelText(double gainDB);

}  // namespace tavlen::VolumeCurveDrag
