#pragma once
// Voice-over levelling: one speech loudness for every spoken line, peaks held below full scale.
// Every voice file goes through `level` before it is written. Stateless; any thread.
#include <vector>

namespace tavlen::AIVoiceLevel {

// Windows quieter than this RMS (about -45 dBFS) hold no speech.
inline constexpr float speechGate = 0.0056f;
// The speech RMS a line is brought to (about -18 dBFS), and the most it is raised by.
inline constexpr float targetRMS = 0.126f;
inline constexpr float mostGain = 4.0f;
// No sample leaves the limiter above this magnitude (about -1 dBFS).
inline constexpr float peakCeiling = 0.891f;

// The loudness gain, then the limiter (see limitPeaks); the count of samples stays the same.
// Expects at least one sample and a positive rate; anything else is handed back unchanged.
std::vector<float> level(std::vector<float> samples, double sampleRate);

// The gain that brings the speech windows (20 ms) to the target RMS: the median speech window
// sets a limit of 4× itself above which louder windows (clicks) are left out of the measure.
float loudnessGain(const std::vector<float>& samples, double sampleRate);

// Holds every sample within the ceiling with one gain per 10 ms window, each window taking the
// smallest gain of itself and its neighbours, interpolated between window centres.
void limitPeaks(std::vector<float>& samples, double sampleRate);

// The limiter's second half: one gain per 10 ms window (`gains`, as many as the windows), each
// lowered to the smallest of itself and its neighbours, interpolated between window centres and
// applied, the products clamped to the ceiling.
void applyWindowGains(std::vector<float>& samples, double sampleRate, const std::vector<float>& gains);

}  // namespace tavlen::AIVoiceLevel
