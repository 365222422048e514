/*
 * Computes the pictures of a transition preview and the geometry of the transition's mask on the
 * timeline. For a progress from 0 to 1, stage lists the layers in drawing order, and cardProgress
 * turns hover time into such a progress. The mask functions convert between seconds and points at
 * the current zoom; maskDragFactor supplies the factor by which draggedLength scales a drag. No
 * state is kept between calls.
 */
#include "model/rules/TransitionPreviewRules.h"

#include <algorithm>
#include <cmath>

namespace tavlen::TransitionPreviewRules {

namespace {

using Side = Layer::Side;

Layer picture(Side side, double opacity = 1, double dx = 0, double dy = 0) {
    Layer l;
    l.side = side;
    l.opacity = opacity;
    l.dx = dx;
    l.dy = dy;
    return l;
}

// The direction a push moves both pictures in.
std::pair<double, double> pushDirection(ClipTransition kind) {
    switch (kind) {
        case ClipTransition::pushLeft: return {-1, 0};
        case ClipTransition::pushRight: return {1, 0};
        case ClipTransition::pushUp: return {0, -1};
        // Covers pushDown, as stage asks only for the four pushes.
        default: return {0, 1};
    }
}

}  // namespace

Stage stage(ClipTransition kind, double p, double w, double h) {
    Stage s;
    s.whiteBackground = kind == ClipTransition::whiteFade;
    switch (kind) {
        case ClipTransition::none:
            s.layers.push_back(picture(p < 0.5 ? Side::outgoing : Side::incoming));
            break;
        case ClipTransition::crossFade:
            // The outgoing picture stays opaque beneath; fading both would let the background show
            // through midway.
            s.layers.push_back(picture(Side::outgoing));
            s.layers.push_back(picture(Side::incoming, p));
            break;
        case ClipTransition::blackFade:
        case ClipTransition::whiteFade:
            // The fades do not overlap: at 0.25 the outgoing picture is at 0.5 and the incoming at
            // 0, and at 0.5 only the background is left.
            s.layers.push_back(picture(Side::outgoing, std::max(0.0, 1 - 2 * p)));
            s.layers.push_back(picture(Side::incoming, std::max(0.0, 2 * p - 1)));
            break;
        case ClipTransition::pushLeft:
        case ClipTransition::pushRight:
        case ClipTransition::pushUp:
        case ClipTransition::pushDown: {
            const auto [dx, dy] = pushDirection(kind);
            // Both pictures stay exactly one width or height apart, so no gap opens. A left push
            // at 0.25 and width 200 puts them at -50 and 150.
            s.layers.push_back(picture(Side::outgoing, 1, p * w * dx, p * h * dy));
            s.layers.push_back(picture(Side::incoming, 1, -(1 - p) * w * dx, -(1 - p) * h * dy));
            break;
        }
        case ClipTransition::wipeLeft:
        case ClipTransition::wipeRight:
        case ClipTransition::wipeUp:
        case ClipTransition::wipeDown: {
            // The incoming picture goes first because the masked outgoing one has to lie over it.
            s.layers.push_back(picture(Side::incoming));
            Layer out = picture(Side::outgoing);
            out.mask = maskRect(kind, p, w, h);
            s.layers.push_back(out);
            break;
        }
    }
    return s;
}

double cardProgress(ClipTransition kind, bool hovering, double seconds) {
    // At 0.25 a card without a transition rests on the outgoing picture, since stage switches at
    // 0.5.
    if (!hovering) return kind == ClipTransition::none ? 0.25 : 0.5;
    if (!std::isfinite(seconds)) return 0;
    double c = std::fmod(seconds, 1.8);
    if (c < 0) c += 1.8;
    // Each 1.8 s loop holds the start for 0.36 s, moves until 1.44 s, then holds the end; 0.9 s
    // gives 0.5.
    return std::clamp((c / 1.8 - 0.2) / 0.6, 0.0, 1.0);
}

MaskFrame maskFrame(const TransitionRange& range, double pps, double rowHeight) {
    MaskFrame f;
    f.width = std::max(range.duration * pps, shortestMask);
    f.height = std::max(rowHeight - 10, 14.0);
    // Centred on the range, so a mask widened to the minimum sticks out equally on both sides.
    f.x = pps * (range.start + range.duration / 2) - f.width / 2;
    f.y = (rowHeight - f.height) / 2;
    f.showsSymbol = f.width > 22;
    return f;
}

double maskDragFactor(const TimelineState& state, int seamIndex) {
    // The negative test must come before the cast to an unsigned index. A seam without a clip on
    // both sides gets the same factor as touching clips.
    if (seamIndex < 0 || static_cast<std::size_t>(seamIndex) + 1 >= state.mainClips.size()) return 2;
    const auto i = static_cast<std::size_t>(seamIndex);
    return ResolvedTransitions::touches(state.mainClips[i], state.mainClips[i + 1]) ? 2 : 1;
}

double draggedLength(double startLength, double translation, double pps, double factor, bool trailingEdge,
                     double maximum) {
    const double delta = pps > 0 ? translation / pps * factor : 0;
    const double wanted = trailingEdge ? startLength + delta : startLength - delta;
    // The upper bound is raised to the shortest length, so a smaller maximum still yields that
    // length.
    return std::min(std::max(maximum, shortestDraggedLength), std::max(wanted, shortestDraggedLength));
}

double clickTime(double x, double width, double offset, double pps, double frameRate, double duration) {
    if (!(pps > 0)) return 0;
    const double left = x / pps;
    const double right = (x + width) / pps;
    const double frame = frameRate > 0 ? 1 / frameRate : 0;
    // The click stops one frame before the item's end: from 1 s to 1.5 s at 25 frames per second,
    // the latest time is 1.46 s. An item shorter than a frame gives its start.
    const double t = std::min(left + std::max(offset, 0.0) / pps, std::max(left, right - frame));
    return std::clamp(t, 0.0, std::max(duration, 0.0));
}

}  // namespace tavlen::TransitionPreviewRules
