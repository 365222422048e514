#pragma once
// What a saved number of a picture or a sound can be. Each bound leaves a value that is not
// finite as it is, for the repair of non-finite numbers to give it its field's default; a
// reader that applies one notes the change as a read adjustment.
#include <algorithm>
#include <cmath>

namespace tavlen {

// `value` held within [low, high]; a value that is not finite is left for that repair.
inline double clampedIfFinite(double value, double low, double high) {
    return std::isfinite(value) ? std::clamp(value, low, high) : value;
}

// A rotation within one turn either way: more turns than one are a damaged number, whose
// sine and cosine a drawing would take to no finite point.
inline double withinOneTurn(double degrees) {
    return std::isfinite(degrees) && std::fabs(degrees) > 360 ? std::fmod(degrees, 360.0) : degrees;
}

// An opacity, a colour channel or another share: 0 to 1.
inline double withinUnit(double share) { return clampedIfFinite(share, 0.0, 1.0); }

// A centre in shares of the frame: a hundred frames away is far past any picture, and keeps
// the frame's side times it (16,384 px at most) far from overflow.
inline double withinHundredFrames(double share) { return clampedIfFinite(share, -100.0, 100.0); }

// A size in shares of the frame: from nothing to a hundred frames across.
inline double sizeWithinHundredFrames(double share) { return clampedIfFinite(share, 0.0, 100.0); }

// A gain as the edits allow it, silence to +6 dB (2); a saved 1e308 would make the mix's
// product of gains infinite.
inline double withinGainRange(double gain) { return clampedIfFinite(gain, 0.0, 2.0); }

// A length in pixels of a 1080-pixel-high frame (a line, a blur, a font size): never below 0,
// and no more than ten frames' height, which no drawing needs and any can still allocate.
inline double pixelsWithinTenFrames(double pixels) { return clampedIfFinite(pixels, 0.0, 10800.0); }

// An offset in pixels of such a frame (a shadow's, the room between letters), either way.
inline double offsetWithinTenFrames(double pixels) { return clampedIfFinite(pixels, -10800.0, 10800.0); }

// A multiple of a length (a line spacing, a scale): from nothing to a hundred times.
inline double withinHundredTimes(double factor) { return clampedIfFinite(factor, 0.0, 100.0); }
// The same bound either way, for a factor that is read as saved below 0 too.
inline double signedWithinHundredTimes(double factor) { return clampedIfFinite(factor, -100.0, 100.0); }

}  // namespace tavlen
