/*
 * Reduces a stream of samples to min/max pairs and mean powers, and answers range queries on the
 * result. `ChunkBuilder::append` gathers buckets and power windows side by side, and `finish`
 * derives the coarser levels from the finest and hands the chunk over. Queries find a chunk by
 * dividing the frame number by the chunk length, so chunks must start at frame 0, follow each
 * other without gaps and be full except for the last. A caller therefore calls `finish` itself
 * just once, after the final samples.
 */
#include "Tavlen/media/waveform/WaveformPeaks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlen {

namespace S = WaveformSizes;

namespace {

// Starting values that the first ordinary sample replaces in both comparisons.
constexpr float kResetMin = std::numeric_limits<float>::max();
constexpr float kResetMax = -std::numeric_limits<float>::max();

std::vector<std::vector<std::int16_t>> emptyBase(std::int64_t channels) {
    std::vector<std::vector<std::int16_t>> base(static_cast<std::size_t>(channels));
    for (auto& b : base) b.reserve(static_cast<std::size_t>(2 * S::bucketsPerChunk));
    return base;
}

// Calls `visit(chunk, lo, hi)` for every chunk that holds part of [from, to).
template <typename Visit>
void forEachChunk(const WaveformPeaks& peaks, std::int64_t from, std::int64_t to, Visit visit) {
    if (from >= to || peaks.chunks.empty()) return;
    // With a range of 1,048,500 to 1,048,700, chunk 0 is visited with 1,048,500 to 1,048,576 and
    // chunk 1 with 0 to 124. The bounds passed on are relative to the chunk's own start.
    std::int64_t first = from < 0 ? 0 : from / S::framesPerChunk;
    std::int64_t last = std::min<std::int64_t>((to - 1) / S::framesPerChunk,
                                               static_cast<std::int64_t>(peaks.chunks.size()) - 1);
    for (std::int64_t n = first; n <= last; ++n) {
        const WaveformChunk& chunk = *peaks.chunks[static_cast<std::size_t>(n)];
        std::int64_t lo = std::max<std::int64_t>(from - chunk.startFrame, 0);
        std::int64_t hi = std::min(to - chunk.startFrame, chunk.frameCount);
        if (lo < hi) visit(chunk, lo, hi);
    }
}

// A given channel is passed on unchecked, so visitors test it against the lanes the chunk really
// has.
template <typename Visit>
void forEachChannel(const WaveformPeaks& peaks, std::optional<std::int64_t> channel, Visit visit) {
    if (channel) {
        visit(*channel);
        return;
    }
    for (std::int64_t c = 0; c < peaks.channelCount; ++c) visit(c);
}

}  // namespace

// The scale is symmetric, so -1 maps to -32767 and reads back as exactly -1. Samples beyond full
// scale are clamped, and 0.5 becomes 16384.
std::int16_t ChunkBuilder::quantise(float x) {
    if (!std::isfinite(x)) return 0;
    if (x <= -1.0f) return -32767;
    return static_cast<std::int16_t>(std::lround(static_cast<double>(std::min(x, 1.0f)) * S::scale));
}

void WaveformPowerBuilder::closeWindow() {
    for (std::size_t c = 0; c < sums.size(); ++c) {
        // Dividing by the frames counted, not by 1024, gives a short last window its true mean.
        // The window must hold at least one frame.
        values[c].push_back(static_cast<float>(sums[c] / static_cast<double>(frames)));
        sums[c] = 0;
    }
    frames = 0;
}

ChunkBuilder::ChunkBuilder(std::int64_t channelCount, std::int64_t start)
    : channels(std::max<std::int64_t>(channelCount, 1)), startFrame(start) {
    const auto n = static_cast<std::size_t>(channels);
    currentMin.assign(n, kResetMin);
    currentMax.assign(n, kResetMax);
    base = emptyBase(channels);
    power.channels = channels;
    power.sums.assign(n, 0.0);
    power.values.assign(n, {});
}

// All channels close together, which keeps their pair lists equally long.
void ChunkBuilder::closeBucket() {
    for (std::size_t c = 0; c < base.size(); ++c) {
        base[c].push_back(quantise(currentMin[c]));
        base[c].push_back(quantise(currentMax[c]));
        currentMin[c] = kResetMin;
        currentMax[c] = kResetMax;
    }
    ++bucketCount;
    framesInBucket = 0;
}

// Buckets and windows carry over between calls, so the block size does not affect the result.
// Values that do not make up a whole frame are ignored: 7 values in stereo are 3 frames.
void ChunkBuilder::append(const float* samples, std::size_t count,
                          std::vector<std::shared_ptr<const WaveformChunk>>& into) {
    const std::size_t ch = static_cast<std::size_t>(channels);
    const std::size_t frames = count / ch;
    for (std::size_t f = 0; f < frames; ++f) {
        const float* frame = samples + f * ch;
        for (std::size_t c = 0; c < ch; ++c) {
            const float x = frame[c];
            currentMin[c] = std::min(currentMin[c], x);
            currentMax[c] = std::max(currentMax[c], x);
            power.sums[c] += static_cast<double>(x) * static_cast<double>(x);
        }
        // This comes before the bucket check because a chunk is exactly 1024 windows long: its
        // last window must be closed by the time `finish` takes the values.
        if (++power.frames == S::framesPerPowerWindow) power.closeWindow();
        ++framesInBucket;
        ++framesInChunk;
        if (framesInBucket == S::framesPerBucket) {
            closeBucket();
            if (bucketCount >= S::bucketsPerChunk) {
                if (auto chunk = finish()) into.push_back(std::move(chunk));
            }
        }
    }
}

std::shared_ptr<const WaveformChunk> ChunkBuilder::finish() {
    // A short last bucket is kept as if it were whole; `frameCount` records how many frames are
    // real.
    if (framesInBucket > 0) closeBucket();
    if (bucketCount <= 0) return nullptr;
    auto chunk = std::make_shared<WaveformChunk>();
    chunk->levels[0] = std::move(base);
    // Each level merges four pairs of the one below, so a full chunk goes from 16384 pairs at
    // level 0 to a single pair at level 7.
    for (int k = 1; k < S::levelCount; ++k) {
        const auto& below = chunk->levels[static_cast<std::size_t>(k - 1)];
        auto& level = chunk->levels[static_cast<std::size_t>(k)];
        level.resize(below.size());
        for (std::size_t c = 0; c < below.size(); ++c) {
            const auto& pairs = below[c];
            const std::size_t pairCount = pairs.size() / 2;
            auto& out = level[c];
            out.reserve((pairCount + 3) / 4 * 2);
            for (std::size_t i = 0; i < pairCount; i += S::mergeFactor) {
                std::int16_t lo = 32767, hi = -32768;
                // The last group may be short: 10 pairs merge as 4, 4 and 2 into 3 pairs.
                for (std::size_t j = i; j < std::min(pairCount, i + S::mergeFactor); ++j) {
                    lo = std::min(lo, pairs[2 * j]);
                    hi = std::max(hi, pairs[2 * j + 1]);
                }
                out.push_back(lo);
                out.push_back(hi);
            }
        }
    }
    if (power.frames > 0) power.closeWindow();
    chunk->startFrame = startFrame;
    chunk->frameCount = framesInChunk;
    chunk->power = std::move(power.values);
    // The lists were moved out, so fresh ones are set up for the next chunk, as for `base` below.
    power.values.assign(static_cast<std::size_t>(channels), {});
    // The next chunk begins where this one ended, which keeps the sequence free of gaps.
    startFrame += framesInChunk;
    framesInChunk = 0;
    bucketCount = 0;
    base = emptyBase(channels);
    return chunk;
}

// Results are as coarse as the level: at level 0, asking for frame 100 alone reads the bucket of
// frames 64 to 127. An unknown level or channel, or a range without data, gives nothing rather
// than zeros, so callers can tell silence from absence.
std::optional<std::pair<float, float>> WaveformPeaks::peak(std::optional<std::int64_t> channel, std::int64_t from,
                                                           std::int64_t to, int level) const {
    if (level < 0 || level >= S::levelCount) return std::nullopt;
    const std::int64_t span = S::bucketSpan(level);
    std::int16_t low = 32767, high = -32768;
    bool any = false;
    forEachChunk(*this, from, to, [&](const WaveformChunk& chunk, std::int64_t lo, std::int64_t hi) {
        const auto& lanes = chunk.levels[static_cast<std::size_t>(level)];
        forEachChannel(*this, channel, [&](std::int64_t c) {
            if (c < 0 || c >= static_cast<std::int64_t>(lanes.size())) return;
            const auto& pairs = lanes[static_cast<std::size_t>(c)];
            const std::int64_t lastPair = static_cast<std::int64_t>(pairs.size() / 2) - 1;
            const std::int64_t first = lo / span;
            if (lastPair < first) return;
            // `hi` is exclusive, so the last bucket is the one holding frame `hi - 1`.
            const std::int64_t last = std::min((hi - 1) / span, lastPair);
            for (std::int64_t i = first; i <= last; ++i) {
                low = std::min(low, pairs[static_cast<std::size_t>(2 * i)]);
                high = std::max(high, pairs[static_cast<std::size_t>(2 * i + 1)]);
                any = true;
            }
        });
    });
    if (!any) return std::nullopt;
    return std::pair{static_cast<float>(low / S::scale), static_cast<float>(high / S::scale)};
}

std::optional<double> WaveformPeaks::meanPower(std::optional<std::int64_t> channel, std::int64_t from,
                                               std::int64_t to) const {
    double sum = 0, total = 0;
    const std::int64_t w = S::framesPerPowerWindow;
    forEachChunk(*this, from, to, [&](const WaveformChunk& chunk, std::int64_t lo, std::int64_t hi) {
        forEachChannel(*this, channel, [&](std::int64_t c) {
            if (c < 0 || c >= static_cast<std::int64_t>(chunk.power.size())) return;
            const auto& values = chunk.power[static_cast<std::size_t>(c)];
            const std::int64_t lastWindow = static_cast<std::int64_t>(values.size()) - 1;
            const std::int64_t last = std::min((hi - 1) / w, lastWindow);
            for (std::int64_t j = lo / w; j <= last; ++j) {
                // Windows count by how many of their frames lie in the range: for 1000 to 2048,
                // window 0 weighs 24 and window 1 weighs 1024. Since `hi` stops at the chunk's
                // frame count, a short last window is not overweighted.
                const std::int64_t overlap = std::min(hi, (j + 1) * w) - std::max(lo, j * w);
                if (overlap <= 0) continue;
                sum += static_cast<double>(overlap) * values[static_cast<std::size_t>(j)];
                total += static_cast<double>(overlap);
            }
        });
    });
    if (total <= 0) return std::nullopt;
    return sum / total;
}

std::int64_t WaveformPeaks::endFrame() const {
    if (chunks.empty()) return 0;
    return chunks.back()->startFrame + chunks.back()->frameCount;
}

double WaveformPeaks::duration() const {
    if (!(sampleRate > 0) || chunks.empty()) return 0;
    return static_cast<double>(endFrame()) / sampleRate;
}

int WaveformPeaks::level(double framesPerColumn) {
    // Written as a negation so that NaN also selects level 0.
    if (!(framesPerColumn >= 256)) return 0;
    // Climbs to the coarsest level whose span still fits in a column: 1000 frames give level 1
    // (256), 5000 give level 3 (4096). A column then reads few pairs without being widened much
    // beyond its own range.
    int level = 1;
    while (level < S::levelCount - 1 && framesPerColumn >= static_cast<double>(S::bucketSpan(level + 1))) ++level;
    return level;
}

}  // namespace tavlen
