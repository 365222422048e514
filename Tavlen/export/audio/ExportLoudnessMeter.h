#pragma once
// Integrated loudness (LUFS) of interleaved frames at 48 kHz: K-weighting, 400 ms blocks
// overlapping by 75 %, the absolute gate at -70 LUFS and the relative gate 10 LU below.
#include "platform/audio/dsp/AudioKWeighting.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tavlen {

struct ExportLoudnessMeter {
    static constexpr int subBlockFrames = 4800;  // 100 ms at 48 kHz

    int channels = 2;
    std::vector<platform::audio::AudioKWeighting> filters;
    std::vector<double> subBlocks;
    double pendingSum = 0;
    int pendingFrames = 0;

    explicit ExportLoudnessMeter(int channels);

    void process(const float* samples, std::int64_t frames);
    // Absent with no complete sub-block or no block above the gates.
    std::optional<double> integratedLoudness() const;
};

}  // namespace tavlen
