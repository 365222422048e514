#pragma once
// The filters of the sound-effect recipes: RBJ two-pole low-, high- and band-pass sections and
// Paul Kellet's refined pink-noise filter. All run at 48 kHz in doubles.
namespace tavlen {

class SFXBiquad {
public:
    enum class Kind { lowPass, highPass, bandPass };

    // RBJ cookbook coefficients, already divided by a0.
    struct Coefficients {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    static Coefficients design(Kind kind, double frequency, double q);

    SFXBiquad() = default;
    // A fixed filter: the coefficients are computed once, at exactly this frequency.
    SFXBiquad(Kind kind, double frequency, double q);

    // The frequency every swept filter runs at: above 21600 Hz is 21600, 10 Hz or less is 10.
    static double sweptFrequency(double frequency);

    // New coefficients; the state carries over. Filters that sweep alike (the two channels of
    // one noise layer) share one design per sample.
    void setCoefficients(const Coefficients& coefficients) { c_ = coefficients; }
    // A swept filter's step: coefficients for this sample's frequency (after the sweep rule),
    // then the sample.
    double sweep(Kind kind, double frequency, double q, double x) {
        c_ = design(kind, sweptFrequency(frequency), q);
        return process(x);
    }

    // Transposed direct form II.
    double process(double x) {
        const double y = c_.b0 * x + z1_;
        z1_ = c_.b1 * x - c_.a1 * y + z2_;
        z2_ = c_.b2 * x - c_.a2 * y;
        return y;
    }

private:
    Coefficients c_;
    double z1_ = 0, z2_ = 0;
};

class PinkNoiseFilter {
public:
    double process(double white) {
        b0_ = 0.99886 * b0_ + white * 0.0555179;
        b1_ = 0.99332 * b1_ + white * 0.0750759;
        b2_ = 0.969 * b2_ + white * 0.153852;
        b3_ = 0.8665 * b3_ + white * 0.3104856;
        b4_ = 0.55 * b4_ + white * 0.5329522;
        b5_ = -0.7616 * b5_ - white * 0.016898;
        const double out = (b0_ + b1_ + b2_ + b3_ + b4_ + b5_ + b6_ + white * 0.5362) * 0.11;
        b6_ = white * 0.115926;
        return out;
    }

private:
    double b0_ = 0, b1_ = 0, b2_ = 0, b3_ = 0, b4_ = 0, b5_ = 0, b6_ = 0;
};

}  // namespace tavlen
