#pragma once
// The reduced form of a file's audio that waveforms are drawn from: per run of 2^20 frames,
// min/max pairs at eight levels of detail and the mean power of every 1024 frames. Chunks
// never change once made, so snapshots share them across threads without copying.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavlen {

namespace WaveformSizes {
inline constexpr std::int64_t framesPerBucket = 64;
inline constexpr std::int64_t bucketsPerChunk = 16384;
inline constexpr std::int64_t framesPerChunk = framesPerBucket * bucketsPerChunk;  // 2^20
inline constexpr int levelCount = 8;
inline constexpr std::int64_t mergeFactor = 4;
inline constexpr std::int64_t framesPerPowerWindow = 1024;
inline constexpr double scale = 32767;
// Frames per pair at `level`: 64 × 4^level.
constexpr std::int64_t bucketSpan(int level) { return framesPerBucket << (2 * level); }
}  // namespace WaveformSizes

struct WaveformChunk {
    std::int64_t startFrame = 0;
    std::int64_t frameCount = 0;
    // levels[k][c]: channel c at level k as interleaved (minimum, maximum) pairs.
    std::array<std::vector<std::vector<std::int16_t>>, WaveformSizes::levelCount> levels;
    // power[c][j]: mean square of channel c over the chunk's frames j×1024 ..< (j+1)×1024.
    std::vector<std::vector<float>> power;
};

struct WaveformPeaks {
    double sampleRate = 0;
    std::int64_t channelCount = 1;
    std::vector<std::shared_ptr<const WaveformChunk>> chunks;
    bool isComplete = false;

    // (low, high) in -1 … 1 over whole buckets of `level` that touch [fromFrame, toFrame);
    // all channels when `channel` is absent.
    std::optional<std::pair<float, float>> peak(std::optional<std::int64_t> channel, std::int64_t fromFrame,
                                                std::int64_t toFrame, int level) const;
    // Mean of the squared samples over the range, each frame of each channel weighing the same.
    std::optional<double> meanPower(std::optional<std::int64_t> channel, std::int64_t fromFrame,
                                    std::int64_t toFrame) const;
    double duration() const;
    std::int64_t endFrame() const;  // of the last chunk; 0 without chunks
    // The level whose bucket span best fits a drawing column of that many frames.
    static int level(double framesPerColumn);
};

struct WaveformPowerBuilder {
    std::int64_t channels = 1;
    std::vector<double> sums;
    std::int64_t frames = 0;
    std::vector<std::vector<float>> values;

    void closeWindow();
};

// Turns interleaved float samples into chunks one frame at a time, keeping no samples.
struct ChunkBuilder {
    std::int64_t channels = 1;
    std::int64_t startFrame = 0;
    std::int64_t bucketCount = 0;
    std::int64_t framesInBucket = 0;
    std::int64_t framesInChunk = 0;
    std::vector<float> currentMin, currentMax;
    std::vector<std::vector<std::int16_t>> base;
    WaveformPowerBuilder power;

    ChunkBuilder(std::int64_t channels, std::int64_t startFrame);
    // count / channels whole frames of `samples`; chunks that fill up join `into`.
    void append(const float* samples, std::size_t count, std::vector<std::shared_ptr<const WaveformChunk>>& into);
    // The chunk under construction, or nothing when no bucket was closed since the last one.
    std::shared_ptr<const WaveformChunk> finish();
    void closeBucket();

    static std::int16_t quantise(float x);
};

}  // namespace tavlen
