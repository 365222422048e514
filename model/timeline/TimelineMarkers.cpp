// Marker hosts and the timeline-level marker operations.
#include "model/timeline/EditSelection.h"
#include "model/timeline/MarkerHost.h"
#include "model/timeline/ShapeKind.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {
// Merges several lambdas into one visitor for std::visit. Overload resolution prefers a lambda
// that names the exact type over the generic auto one, so the generic branch handles only the
// remaining host types.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Returns the first match or the list's end, so callers must compare with end() before using the
// iterator.
template <typename T>
auto findByID(std::vector<T>& list, const platform::Uuid& id) {
    return std::find_if(list.begin(), list.end(), [&](const T& item) { return item.id == id; });
}
}  // namespace

// ---- MarkerHost

const std::vector<ClipMarker>& MarkerHost::markers() const {
    return std::visit([](const auto& item) -> const std::vector<ClipMarker>& { return item.markers; }, item_);
}

// Only a clip's list is reached through edit(); the other host types expose a plain vector.
std::vector<ClipMarker>& MarkerHost::markers() {
    return std::visit(Overloaded{[](EditClip& c) -> std::vector<ClipMarker>& { return c.markers.edit(); },
                                 [](auto& item) -> std::vector<ClipMarker>& { return item.markers; }},
                      item_);
}

// Inverse of timelineTime. For an overlay starting at 10, timeline time 12.5 becomes 2.5, so its
// markers keep their place within it when it moves.
double MarkerHost::sourceTime(double t) const {
    return std::visit(Overloaded{[&](const EditClip& c) { return c.markerSourceTime(t); },
                                 [&](const RulerMarkerHost&) { return t; },
                                 [&](const auto& overlay) { return t - overlay.timelineStart; }},
                      item_);
}

// Half a millisecond of slack absorbs rounding at the edges. The ruler has no upper limit, and a
// NaN time fails the ruler and overlay comparisons.
bool MarkerHost::containsSourceTime(double s) const {
    return std::visit(Overloaded{[&](const EditClip& c) { return c.containsSourceTime(s); },
                                 [&](const RulerMarkerHost&) { return s >= -0.0005; },
                                 [&](const auto& overlay) { return -0.0005 <= s && s <= overlay.duration + 0.0005; }},
                      item_);
}

double MarkerHost::timelineTime(double s) const {
    return std::visit(Overloaded{[&](const EditClip& c) { return c.timelineTime(s); },
                                 [&](const RulerMarkerHost&) { return s; },
                                 [&](const auto& overlay) { return overlay.timelineStart + s; }},
                      item_);
}

// Works in the host's own time: t is converted first, then tested against the range and the
// existing markers. No id comes back when the spot is outside or taken, and the list is then
// unchanged.
std::optional<platform::Uuid> MarkerHost::addMarker(double t, MarkerColor color, double tolerance) {
    const double s = sourceTime(t);
    if (!containsSourceTime(s)) return std::nullopt;
    auto& list = markers();
    for (const auto& m : list) {
        // A NaN distance counts as taken, because a NaN time in the list would break the ordering
        // that the sort below relies on.
        const double d = std::fabs(m.sourceTime - s);
        if (d <= tolerance || std::isnan(d)) return std::nullopt;
    }
    ClipMarker m;
    m.sourceTime = s;
    m.color = color;
    // The id is read before the move, and the sort may then put the marker anywhere in the list.
    const platform::Uuid id = m.id;
    list.push_back(std::move(m));
    std::stable_sort(list.begin(), list.end(),
                     [](const ClipMarker& a, const ClipMarker& b) { return a.sourceTime < b.sourceTime; });
    return id;
}

// ---- TimelineState

std::optional<MarkerHost> TimelineState::markerHost(const MarkerOwner& owner) const {
    auto first = [&](const auto& list) -> std::optional<MarkerHost> {
        for (const auto& item : list)
            if (item.id == owner.id) return MarkerHost(item);
        return std::nullopt;
    };
    switch (owner.kind) {
        case MarkerOwner::Kind::clip:
            if (const EditClip* c = clip(owner.id)) return MarkerHost(*c);
            return std::nullopt;
        case MarkerOwner::Kind::text: return first(textOverlays);
        case MarkerOwner::Kind::shape: return first(shapes);
        case MarkerOwner::Kind::filter: return first(filters);
        // The ruler has no id to look up, so this case yields a host even when there are no ruler
        // markers.
        case MarkerOwner::Kind::ruler: return MarkerHost(RulerMarkerHost{rulerMarkers});
    }
    return std::nullopt;
}

// Only the marker list is written back; other differences in the host are ignored. Going through
// modifyMarkers keeps the owner's clean-up step, and a missing owner is skipped silently.
void TimelineState::setMarkerHost(const MarkerHost& host, const MarkerOwner& owner) {
    const std::vector<ClipMarker>& list = host.markers();
    modifyMarkers(owner, [&](std::vector<ClipMarker>& markers) { markers = list; });
}

void TimelineState::modifyMarkers(const MarkerOwner& owner,
                                  const std::function<void(std::vector<ClipMarker>&)>& change) {
    switch (owner.kind) {
        case MarkerOwner::Kind::clip: {
            const auto loc = location(owner.id);
            if (!loc) return;
            // The change runs on a copy of the whole track, which then replaces the stored one.
            std::vector<EditClip> track = clips(loc->track);
            change(track[loc->clipIndex].markers.edit());
            setClips(std::move(track), loc->track);
            return;
        }
        case MarkerOwner::Kind::text: {
            auto it = findByID(textOverlays, owner.id);
            if (it == textOverlays.end()) return;
            change(it->markers);
            it->normalize();
            return;
        }
        case MarkerOwner::Kind::shape: {
            auto it = findByID(shapes, owner.id);
            if (it == shapes.end()) return;
            change(it->markers);
            // Same rule as modifyShape: for square kinds the width decides and the height follows.
            if (keepsSquareAspect(it->kind)) it->height = it->width;
            return;
        }
        case MarkerOwner::Kind::filter: modifyFilterMarkers(owner.id, change); return;
        case MarkerOwner::Kind::ruler: change(rulerMarkers); return;
    }
}

// Half a frame, expressed in the owner's source time. At 24 fps a clip at speed 2 gets 2 * 0.5 /
// 24, about 0.042 s. Reverse speeds count by magnitude, and a missing clip is treated as speed 1.
double TimelineState::markerTolerance(const MarkerOwner& owner) const {
    double r = 1;
    if (owner.kind == MarkerOwner::Kind::clip)
        if (const EditClip* c = clip(owner.id)) r = c->speed;
    const double a = std::fabs(r);
    return (a > 0.0001 ? a : 0.0001) * 0.5 / frameRate.fps();  // a NaN speed takes the floor too
}

// A marker can still be stored while its time lies outside the part its owner now covers; such a
// marker is not live.
bool TimelineState::markerIsLive(const MarkerRef& ref) const {
    const auto host = markerHost(ref.owner);
    if (!host) return false;
    const auto& list = host->markers();
    auto it = std::find_if(list.begin(), list.end(), [&](const ClipMarker& m) { return m.id == ref.markerID; });
    return it != list.end() && host->containsSourceTime(it->sourceTime);
}

// Choices are tried in order: the selected ruler, the ruler of a selected marker, every selected
// item at t, and last the main-track clip at t. Overlay and audio clips therefore count only when
// selected.
std::vector<MarkerOwner> TimelineState::markerOwners(const EditSelection& sel, double t) const {
    if (sel.rulerSelected) return {MarkerOwner::ruler()};
    if (sel.markerRef && sel.markerRef->owner.kind == MarkerOwner::Kind::ruler) return {MarkerOwner::ruler()};
    // Both edges are excluded by 1 ms, so exactly on a cut between two clips neither one is
    // chosen.
    auto underPlayhead = [&](const EditClip& c) { return c.timelineStart + 0.001 < t && t < c.timelineEnd() - 0.001; };
    std::vector<MarkerOwner> owners;
    for (const auto& c : allClips())
        if (sel.clipIDs.count(c.id) && underPlayhead(c)) owners.push_back(MarkerOwner::clip(c.id));
    // Start included, end excluded: where one item ends at 5 and the next begins at 5, only the
    // later one holds t = 5.
    auto spans = [&](const auto& item) { return item.timelineStart <= t && t < item.timelineStart + item.duration; };
    for (const auto& x : textOverlays)
        if (sel.textIDs.count(x.id) && spans(x)) owners.push_back(MarkerOwner::text(x.id));
    for (const auto& x : shapes)
        if (sel.shapeIDs.count(x.id) && spans(x)) owners.push_back(MarkerOwner::shape(x.id));
    for (const auto& x : filters)
        if (sel.filterIDs.count(x.id) && spans(x)) owners.push_back(MarkerOwner::filter(x.id));
    if (!owners.empty()) return owners;
    for (const auto& c : mainClips)
        if (underPlayhead(c)) return {MarkerOwner::clip(c.id)};
    return {};
}

}  // namespace tavlen
