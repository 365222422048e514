/*
 * Computes the coefficients of the two-pole filters for 48 kHz and limits the frequency of swept
 * ones; design() itself uses the frequency as given.
 */
#include "Tavlen/tools/soundeffects/SFXFilters.h"

#include <cmath>
#include <numbers>

namespace tavlen {

SFXBiquad::SFXBiquad(Kind kind, double frequency, double q) : c_(design(kind, frequency, q)) {}

double SFXBiquad::sweptFrequency(double frequency) {
    if (frequency > 21600) {
        return 21600;
    }
    // Written as a negation so that NaN also ends up at 10.
    if (!(frequency > 10)) {
        return 10;
    }
    return frequency;
}

SFXBiquad::Coefficients SFXBiquad::design(Kind kind, double frequency, double q) {
    const double w0 = 2 * std::numbers::pi * frequency / 48000;
    const double cosW0 = std::cos(w0);
    // q must not be zero; a larger q gives a smaller alpha and a narrower resonance.
    const double alpha = std::sin(w0) / (2 * q);
    const double a0 = 1 + alpha;
    double b0 = 0, b1 = 0, b2 = 0;
    switch (kind) {
    case Kind::lowPass:
        b0 = b2 = (1 - cosW0) / 2;
        b1 = 1 - cosW0;
        break;
    case Kind::highPass:
        b0 = b2 = (1 + cosW0) / 2;
        b1 = -(1 + cosW0);
        break;
    case Kind::bandPass:
        // Gives the band-pass a gain of 1 at its centre frequency, whatever q is.
        b0 = alpha;
        b1 = 0;
        b2 = -alpha;
        break;
    }
    return {b0 / a0, b1 / a0, b2 / a0, -2 * cosW0 / a0, (1 - alpha) / a0};
}

}  // namespace tavlen
