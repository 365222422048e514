/*
 * Turns a press and the pointer steps after it into an edited clip and the label shown with it.
 * begin fills the Session that update needs, including whether a point or a segment was hit, and
 * that choice holds for the whole drag. The label text is made separately from a dB value, by way
 * of a gain factor.
 */
#include "model/rules/VolumeCurveDrag.h"

#include "model/edits/VolumeCurveEdits.h"
#include "model/timeline/VolumeCurveSampling.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavlen::VolumeCurveDrag {

namespace VCS = VolumeCurveSampling;

namespace {

double rangeDB() { return VCS::ceilingDB - VCS::floorDB; }

double clampedOrZero(double db) { return std::isfinite(db) ? std::clamp(db, VCS::floorDB, VCS::ceilingDB) : 0.0; }

}  // namespace

double width(const EditClip& clip, double pixelsPerSecond) {
    const double w = pixelsPerSecond * clip.sourceDuration / clip.effectiveSpeed();
    return std::isfinite(w) ? std::max(w, 0.0) : 0.0;
}

double pressedTime(const EditClip& clip, double x, double pixelsPerSecond) {
    // The negated comparison also catches a NaN scale, which would otherwise reach the division
    // below.
    if (!(pixelsPerSecond > 0) || !std::isfinite(x)) return clip.timelineStart;
    return clip.timelineStart + std::min(width(clip, pixelsPerSecond), std::max(x, 0.0)) / pixelsPerSecond;
}

// The lower bound of 1 keeps the division valid on a very low line; at height 106, dragging up 50
// points gives half the range.
double segmentDelta(double startY, double y, double height) {
    return rangeDB() * (startY - y) / std::max(height - 6, 1.0);
}

Session begin(const EditClip& origin, double x, double y, double pixelsPerSecond, double height) {
    Session s;
    s.origin = origin;
    s.edited = origin;
    s.point = VCS::handleIndex({x, y}, origin, pixelsPerSecond, height);
    const double t = pressedTime(origin, x, pixelsPerSecond);
    if (!s.point) s.segment = VCS::segmentPoints(t, origin);
    s.startX = s.x = x;
    s.startY = s.y = y;
    s.startDecibels = VCS::gainDB(t, origin);
    s.labelDecibels = s.startDecibels;
    return s;
}

bool update(Session& s, double x, double y, double pixelsPerSecond, double height, bool keepTime) {
    bool started = false;
    if (!s.isDragging) {
        // Checked only until the drag starts: a pointer that later returns close to the press
        // still updates the clip.
        if (std::hypot(x - s.startX, y - s.startY) < dragThreshold) return false;
        s.isDragging = true;
        started = true;
    }
    EditClip edited = s.origin;
    if (!s.point) {
        const double delta = segmentDelta(s.startY, y, height);
        VCS::shiftGain(s.segment, delta, edited);
        s.labelDecibels = clampedOrZero(s.startDecibels + delta);
    } else {
        const std::size_t k = *s.point;
        auto& keys = edited.volumeCurve.keys;
        // An index past the keys records the pointer only; edited and the label stay as the last
        // step left them.
        if (k >= keys.size()) {
            s.x = x;
            s.y = y;
            return started;
        }
        if (pixelsPerSecond > 0) {
            const double own = keys[k].value;
            // An unmoved y keeps the key's exact value instead of sending it through VCS::y and
            // VCS::gainDB and back.
            const double gain = y == s.startY ? own : VCS::gainDB(VCS::y(own, height) + (y - s.startY), height);
            if (keepTime || x == s.startX) {
                keys[k].value = clampedOrZero(gain);
                edited.volumeCurve.sortKeys();
            } else {
                const double to = edited.timelineTime(keys[k].time) + (x - s.startX) / pixelsPerSecond;
                VCS::movePoint(k, to, gain, edited);
            }
        }
        s.labelDecibels = k < keys.size() ? keys[k].value : s.labelDecibels;
    }
    s.edited = std::move(edited);
    s.x = x;
    s.y = y;
    return started;
}

double labelFactor(double g) {
    if (!std::isfinite(g)) return 1;
    if (g <= VCS::floorDB) return 0;
    return std::min(std::pow(10.0, std::min(g, VCS::ceilingDB) / 20), 2.0);
}

std::string labelText(double g) {
    // Going through the factor applies its limits to the text: -6 gives about 0.501 and reads −6.0
    // dB, while NaN gives 1 and reads 0.0 dB.
    const double factor = labelFactor(g);
    if (!(factor > 0) || !std::isfinite(factor)) return "\u2212\u221e dB";
    const double db = std::clamp(20 * std::log10(factor), VCS::floorDB, VCS::ceilingDB);
    if (db <= VCS::floorDB) return "\u2212\u221e dB";
    char buffer[32];
    // std::to_chars ignores the locale, so the decimal sign is a point everywhere.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, db, std::chars_format::fixed, 1);
    std::string number(buffer, ec == std::errc() ? end : buffer);
    std::string out;
    for (char c : number) {
        if (c == '-')
            out += "\u2212";
        else
            out += c;
    }
    return out + " dB";
}

}  // namespace tavlen::VolumeCurveDrag
