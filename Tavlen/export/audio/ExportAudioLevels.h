#pragma once
// The measured sound of one export's mixdown.
#include <cstdint>
#include <optional>

namespace tavlen::ExportAudioMixdown {

struct Levels {
    float peak = 0;              // highest absolute sample before limiting (1 = full scale)
    float outputPeak = 0;        // highest absolute sample written
    std::int64_t limitedFrames = 0;  // frames whose peak was above the ceiling
    double maxReductionDB = 0;   // deepest gain reduction, positive decibels
    std::optional<double> loudnessLUFS;  // integrated loudness of the written samples
    friend bool operator==(const Levels&, const Levels&) = default;
};

}  // namespace tavlen::ExportAudioMixdown
