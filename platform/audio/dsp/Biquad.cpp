/*
 * Turns a frequency, gain and width into the coefficients of one second-order section, ready for
 * `BiquadState::process`. Every design takes its angle from `angles`, builds six raw terms and
 * divides them by a0 in `normalised`. A non-finite frequency, gain or width falls back to a
 * default; the sample rate is used as given. `magnitude` works the other way, from finished
 * coefficients to their response.
 */
#include "platform/audio/dsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace platform::audio {

namespace {

struct Angles {
    double w0, cosw, sinw;
};

// Frequencies are kept inside (10 Hz, 0.49 × rate) so a design never degenerates.
Angles angles(double sampleRate, double frequency) {
    // The finite test must come first, because clamp lets a NaN through. At 48 kHz the ceiling is
    // 23520 Hz. The rate must exceed about 20.4 Hz, or the lower bound passes the upper one.
    const double f = std::clamp(std::isfinite(frequency) ? frequency : 1000.0, 10.0, 0.49 * sampleRate);
    const double w0 = 2 * std::numbers::pi * f / sampleRate;
    return {w0, std::cos(w0), std::sin(w0)};
}

double octaveAlpha(const Angles& a, double octaves) {
    const double bw = std::clamp(std::isfinite(octaves) ? octaves : 1.0, 0.05, 5.0);
    // The factor w0 / sinw offsets the narrowing of bands near half the sample rate. The clamped
    // frequency keeps sinw above zero.
    return a.sinw * std::sinh(std::numbers::ln2 / 2 * bw * a.w0 / a.sinw);
}

BiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// Dividing by 40 gives the square root of the linear gain, since the designs reach A² at full
// effect: 12 dB gives A ≈ 2 and a peak gain of about 4.
double amplitude(double gainDB) { return std::pow(10.0, (std::isfinite(gainDB) ? gainDB : 0.0) / 40); }

}  // namespace

BiquadCoefficients BiquadCoefficients::parametric(double rate, double frequency, double gainDB, double octaves) {
    const Angles a = angles(rate, frequency);
    const double A = amplitude(gainDB), alpha = octaveAlpha(a, octaves);
    return normalised(1 + alpha * A, -2 * a.cosw, 1 - alpha * A, 1 + alpha / A, -2 * a.cosw, 1 - alpha / A);
}

BiquadCoefficients BiquadCoefficients::lowPass(double rate, double frequency) {
    const Angles a = angles(rate, frequency);
    const double alpha = a.sinw / std::numbers::sqrt2;  // sin / (2Q), Q = 1/√2
    // This k makes the gain at 0 Hz exactly 1: both coefficient sums come to 2 - 2 cos w0.
    const double k = 1 - a.cosw;
    return normalised(k / 2, k, k / 2, 1 + alpha, -2 * a.cosw, 1 - alpha);
}

BiquadCoefficients BiquadCoefficients::highPass(double rate, double frequency) {
    const Angles a = angles(rate, frequency);
    const double alpha = a.sinw / std::numbers::sqrt2;
    const double k = 1 + a.cosw;
    return normalised(k / 2, -k, k / 2, 1 + alpha, -2 * a.cosw, 1 - alpha);
}

BiquadCoefficients BiquadCoefficients::lowShelf(double rate, double frequency, double gainDB, double octaves) {
    const Angles a = angles(rate, frequency);
    const double A = amplitude(gainDB), s = 2 * std::sqrt(A) * octaveAlpha(a, octaves);
    const double c = a.cosw;
    return normalised(A * ((A + 1) - (A - 1) * c + s), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - s),
                      (A + 1) + (A - 1) * c + s, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - s);
}

BiquadCoefficients BiquadCoefficients::highShelf(double rate, double frequency, double gainDB, double octaves) {
    const Angles a = angles(rate, frequency);
    const double A = amplitude(gainDB), s = 2 * std::sqrt(A) * octaveAlpha(a, octaves);
    const double c = a.cosw;
    return normalised(A * ((A + 1) + (A - 1) * c + s), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - s),
                      (A + 1) - (A - 1) * c + s, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - s);
}

double BiquadCoefficients::magnitude(double rate, double frequency) const {
    // This is z⁻¹ on the unit circle; the frequency is not clamped here.
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * frequency / rate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

}  // namespace platform::audio
