#pragma once
// The synthesizer's reverb: Freeverb's eight combs and four all-passes per channel, tuned for
// 48 kHz, and the send step that lays its wet sound under a recipe's dry one.
#include "Tavlen/tools/soundeffects/SFXBuffer.h"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace tavlen {

struct SFXComb {
    std::vector<double> buffer;
    std::size_t index = 0;
    double store = 0;
    double feedback = 0;
    double damp1 = 0;
    double damp2 = 1;

    double process(double input) {
        const double output = buffer[index];
        store = output * damp2 + store * damp1;
        buffer[index] = input + store * feedback;
        if (++index == buffer.size()) {
            index = 0;
        }
        return output;
    }
};

struct SFXAllpass {
    std::vector<double> buffer;
    std::size_t index = 0;

    double process(double value) {
        const double held = buffer[index];
        buffer[index] = value + held * 0.5;
        if (++index == buffer.size()) {
            index = 0;
        }
        return held - value;
    }
};

class SFXReverb {
public:
    // `room` sets the comb feedback (0.7 ... 0.98), `damping` the high-frequency loss; both 0 ... 1.
    SFXReverb(double room, double damping);

    // One input pair to one wet output pair.
    std::array<double, 2> process(double leftInput, double rightInput);

    // A fully wet copy of `input`, longer by `tail` seconds (fed silence past the input's end).
    static SFXBuffer render(const SFXBuffer& input, double room, double damping, double tail);

    // The reverb send of a recipe: skipped for a size of 0.01 or less; otherwise `dry` gains the
    // wet sound of `input` at offset 0, scaled so its peak stands at size x send gain of the
    // reference peak (`dry`'s own peak unless one is given).
    static void send(SFXBuffer& dry, const SFXBuffer& input, double size, double damping, double tail,
                     double sendGain, std::optional<double> referencePeak = std::nullopt);

private:
    struct Channel {
        std::array<SFXComb, 8> combs;
        std::array<SFXAllpass, 4> allpasses;
        double process(double input);
    };
    Channel left_;
    Channel right_;
};

}  // namespace tavlen
