#include "Tavlen/editor/blocks/MarkerStrip.h"
#include "Tavlen/editor/blocks/TimelineRowBuilders.h"
#include "Tavlen/editor/blocks/VolumeCurveOverlay.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/MarkerHost.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

// The ruler's strip is 26 points high along the top of the ruler row.
constexpr double kRulerStripHeight = 26;

// A strip shows only the pins that meet the visible times (with a pin's half width to spare).
std::vector<MarkerPin> pinsMeeting(std::vector<MarkerPin> pins, double originX, double left, double right) {
    const double slack = MarkerStrip::defaultHitWidth;
    std::erase_if(pins, [&](const MarkerPin& p) {
        const double x = originX + p.x;
        return x < left - slack || x > right + slack;
    });
    return pins;
}

}  // namespace

void appendRulerMarkerItems(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items) {
    VideoEditProject& project = host.project();
    const std::vector<ClipMarker>& markers = project.state().rulerMarkers;
    // No strip at all without ruler markers.
    if (markers.empty()) return;
    const double pps = project.pixelsPerSecond();
    // The ruler guards a zoom that is zero or not finite: no pins then, but still a strip.
    const double zoom = std::isfinite(pps) && pps > 0 ? pps : 0;
    std::vector<MarkerPin> pins = MarkerPin::rulerPins(markers, zoom);
    double left = zoom * range.t0, right = zoom * range.t1;
    if (!(right >= left)) std::swap(left, right);
    if (!std::isfinite(left) || !std::isfinite(right)) left = -1e12, right = 1e12;
    pins = pinsMeeting(std::move(pins), 0, left, right);
    const QRectF area(left, range.row.minY, std::max(right - left, 0.0), kRulerStripHeight);
    items.push_back(std::make_unique<MarkerStrip>(host, MarkerOwner::ruler(), std::move(pins), area, 0.0,
                                                  kRulerStripHeight, MarkerStrip::Look::flag, 0));
}

void appendMarkerStripItems(TimelineViewHost& host, const MarkerStripPlacement& placement, TimelineItems& items) {
    VideoEditProject& project = host.project();
    const std::optional<MarkerHost> owner = project.state().markerHost(placement.owner);
    // An item without markers has no strip; one whose markers all lie outside it has an empty one.
    if (!owner || owner->markers().empty()) return;
    const double pps = project.pixelsPerSecond();
    appendMarkerStripItems(host, placement, markerPins(*owner, std::isfinite(pps) ? pps : 0), items);
}

void appendMarkerStripItems(TimelineViewHost& host, const MarkerStripPlacement& placement,
                            std::vector<MarkerPin> pins, TimelineItems& items) {
    items.push_back(std::make_unique<MarkerStrip>(host, placement.owner, std::move(pins), placement.block,
                                                  placement.originX, placement.block.height(),
                                                  MarkerStrip::Look::cap, placement.stackOrder + 2,
                                                  placement.takesPointer));
}

void appendVolumeCurveOverlays(TimelineViewHost& host, const EditClip& clip, QRectF wave, TimelineTool tool,
                            int stackOrder, TimelineItems& items) {
    if (wave.height() < 10 || !(wave.width() > 0)) return;
    items.push_back(std::make_unique<VolumeCurveOverlay>(host, clip, wave, tool, stackOrder + 1));
}

}  // namespace tavlen
