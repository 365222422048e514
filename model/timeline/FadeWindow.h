#pragma once

namespace tavlen {

// A fade-in and a fade-out length in seconds: the one fade-length rule shared
// by audio fades, picture fades and preset windows.
struct FadeWindow {
    double fadeIn = 0;
    double fadeOut = 0;

    // Both fit within `length`: bad values count as 0, each is capped at the
    // length, both shrink together when their sum exceeds it, and lengths under
    // 1 ms are dropped.
    FadeWindow clamped(double length) const;

    friend bool operator==(const FadeWindow&, const FadeWindow&) = default;
};

}  // namespace tavlen
