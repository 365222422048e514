#pragma once
// The pulse of a piece of music from mono samples: tempo, beat times, downbeats (every
// fourth beat from the strongest phase) and a confidence, or nothing when there is no
// clear pulse. Pure computation; any thread.

#include <cstddef>
#include <optional>
#include <vector>

namespace platform::audio::AudioBeatTracker {

struct Analysis {
    double bpm = 0;
    std::vector<double> beats;      // seconds from the first sample, ascending
    std::vector<double> downbeats;  // a subset of beats
    double confidence = 0;          // 0...1
    friend bool operator==(const Analysis&, const Analysis&) = default;
};

struct PeriodEstimate {
    double period = 0;  // frames, refined and clamped
    double confidence = 0;
};

std::optional<Analysis> analyze(const std::vector<float>& samples, double sampleRate);

// The steps, in the order analyze uses them. Frames are 512 samples, 128 apart.
std::vector<float> onsetEnvelope(const std::vector<float>& samples, double sampleRate);
std::vector<float> normalizeEnvelope(const std::vector<float>& envelope, int window);
std::optional<PeriodEstimate> estimatePeriod(const std::vector<float>& envelope, double framesPerSecond);
double autocorrelation(const std::vector<float>& envelope, std::size_t lag);
std::vector<std::size_t> trackBeats(const std::vector<float>& envelope, double period, double tightness);

}  // namespace platform::audio::AudioBeatTracker
