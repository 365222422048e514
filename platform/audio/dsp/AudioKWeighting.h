#pragma once
// The K-weighting pre-filter of loudness measurement (a high shelf, then a high-pass) with
// the published 48 kHz coefficients. One value filters one channel and carries its state.

#include "platform/audio/dsp/Biquad.h"

namespace platform::audio {

struct AudioKWeighting {
    struct Section {
        BiquadCoefficients c;
        BiquadState state;
    };
    Section shelf{{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585}, {}};
    Section highpass{{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}, {}};

    // 64-bit in: a 32-bit sample widens exactly, and a 64-bit one keeps its detail.
    double process(double sample) {
        const double y = shelf.state.process(shelf.c, sample);
        return highpass.state.process(highpass.c, y);
    }
};

}  // namespace platform::audio
