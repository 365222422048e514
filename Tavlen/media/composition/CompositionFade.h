#pragma once
// A fade on a placed clip of the preview composition: a length and a curve, evaluated as an
// opacity level. `xfadeColor` makes two overlapping clips over a base colour blend with the
// weights of ffmpeg's xfade fade through black or white.
#include <optional>

namespace tavlen {

struct CompositionFade {
    enum class Curve { linear, halved, xfadeColor };

    double duration = 0;
    Curve curve = Curve::linear;

    // The level at elapsed time e since the clip's start.
    static double incomingLevel(Curve curve, double elapsed, double duration);
    // The level at remaining time r until the clip's end.
    static double outgoingLevel(Curve curve, double remaining, double duration);
    // The incoming clip's opacity of an xfadeColor fade at progress p (elapsed ÷ duration).
    static double xfadeIncomingLevel(double progress);

    friend bool operator==(const CompositionFade&, const CompositionFade&) = default;
};

}  // namespace tavlen
