/*
 * Computes opacity levels for fades from the time elapsed since a clip's start or remaining until
 * its end. Durations are raised to at least a millisecond, which keeps the divisions finite.
 */
#include "Tavlen/media/composition/CompositionFade.h"

#include <algorithm>

namespace tavlen {

namespace {
double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
double smooth(double x) {
    const double c = clamp01(x);
    return c * c * (3 - 2 * c);
}
// The outgoing weight of xfade's colour fades (phase 0.2) with `a` of the fade still to run.
double outgoingWeight(double a) { return a * smooth((a - 0.8) / (1 - 0.8)); }
}  // namespace

// Dividing by 1 - w0 makes up for an outgoing clip drawn above with opacity w0, so the incoming
// one ends up with weight w1. At p = 0.5, w0 is 0 and the level is about 0.34.
double CompositionFade::xfadeIncomingLevel(double p) {
    const double a = p <= 0 ? 1 : 1 - std::min(p, 1.0);
    const double w0 = outgoingWeight(a);
    if (!(w0 < 0.9999)) return 0;
    const double w1 = (1 - a) * (1 - smooth((a - 0.2) / 0.8));
    return clamp01(w1 / (1 - w0));
}

double CompositionFade::incomingLevel(Curve curve, double e, double duration) {
    const double u = std::max(duration, 0.001);
    switch (curve) {
    case Curve::linear: return clamp01(e / u);
    // Stays at 0 through the first half: over 1 s, the level is 0 at 0.5, 0.5 at 0.75 and 1 at the
    // end.
    case Curve::halved: return clamp01((e - u / 2) / std::max(u / 2, 0.001));
    case Curve::xfadeColor: return e >= u ? 1 : std::min(xfadeIncomingLevel(e / u), 1.0);
    }
    return 1;
}

double CompositionFade::outgoingLevel(Curve curve, double r, double duration) {
    const double u = std::max(duration, 0.001);
    switch (curve) {
    case Curve::linear: return clamp01(r / u);
    case Curve::halved: return clamp01((r - u / 2) / std::max(u / 2, 0.001));
    case Curve::xfadeColor: {
        if (r >= u) return 1;
        const double run = 1 - r / u;
        const double a = run > 0 ? 1 - std::min(run, 1.0) : 1;
        return outgoingWeight(a);
    }
    }
    return 1;
}

}  // namespace tavlen
