#pragma once
// Second-order filter sections: the cookbook designs the scene equaliser offers and the
// transposed direct form II that runs them, in double precision.

namespace platform::audio {

struct BiquadCoefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // a0 normalised to 1

    static BiquadCoefficients identity() { return {}; }
    // Peaking band; bandwidth in octaves.
    static BiquadCoefficients parametric(double sampleRate, double frequency, double gainDB, double octaves);
    // Second-order Butterworth (Q = 1/√2).
    static BiquadCoefficients lowPass(double sampleRate, double frequency);
    static BiquadCoefficients highPass(double sampleRate, double frequency);
    // Shelves whose transition is `octaves` wide.
    static BiquadCoefficients lowShelf(double sampleRate, double frequency, double gainDB, double octaves);
    static BiquadCoefficients highShelf(double sampleRate, double frequency, double gainDB, double octaves);

    // |H| at a frequency, for tests and for checks of a design.
    double magnitude(double sampleRate, double frequency) const;
};

struct BiquadState {
    double z1 = 0, z2 = 0;

    double process(const BiquadCoefficients& c, double x) {
        const double y = c.b0 * x + z1;
        z1 = z2 + c.b1 * x - c.a1 * y;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }
    void reset() { z1 = z2 = 0; }
};

}  // namespace platform::audio
