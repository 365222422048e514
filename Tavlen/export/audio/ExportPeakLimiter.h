#pragma once
// The export's peak limiter: keeps every written sample at or below the ceiling (about
// -1 dBFS) with a 5 ms look-ahead, so the gain falls smoothly before a peak, and an 80 ms
// release back to unity. Works on interleaved 32-bit frames; allocates only when made.
#include <cstdint>
#include <vector>

namespace tavlen {

struct ExportPeakLimiter {
    int channels = 2;
    float ceiling = 0.891f;
    int lookahead = 240;
    double releaseCoefficient = 0;
    float inputPeak = 0;
    float outputPeak = 0;
    std::int64_t overFrames = 0;
    float minimumGain = 1.0f;
    std::int64_t received = 0;
    std::int64_t emitted = 0;
    std::vector<float> delay;
    std::vector<std::int64_t> queueIndex;
    std::vector<float> queueGain;
    std::int64_t queueHead = 0;
    std::int64_t queueTail = 0;
    std::vector<float> window;
    double windowSum = 0;
    double gain = 1.0;
    std::int64_t fed = 0;

    ExportPeakLimiter(int channels, int sampleRate);

    // Appends the frames that leave the look-ahead, limited: the output trails the input by
    // lookahead - 1 frames.
    void process(const float* samples, std::int64_t frames, std::vector<float>& out);
    // Gives out the frames still held in the look-ahead.
    void drain(std::vector<float>& out);

private:
    void push(const float* frame, float peak, std::vector<float>& out);
};

}  // namespace tavlen
