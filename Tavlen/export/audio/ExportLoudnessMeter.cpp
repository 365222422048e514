/*
 * Measures integrated loudness from weighted energy gathered in 100 ms sums. process() may be
 * called with blocks of any length, since the filters and the open sum carry over;
 * integratedLoudness() builds the overlapping blocks and gates them only when asked.
 */
#include "Tavlen/export/audio/ExportLoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

ExportLoudnessMeter::ExportLoudnessMeter(int channelCount)
    : channels(channelCount), filters(static_cast<std::size_t>(std::max(channelCount, 1))) {}

void ExportLoudnessMeter::process(const float* samples, std::int64_t frames) {
    for (std::int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double y = filters[static_cast<std::size_t>(c)].process(samples[f * channels + c]);
            pendingSum += y * y;
        }
        // A last stretch shorter than 100 ms stays in pendingSum and does not count.
        if (++pendingFrames == subBlockFrames) {
            subBlocks.push_back(pendingSum);
            pendingSum = 0;
            pendingFrames = 0;
        }
    }
}

std::optional<double> ExportLoudnessMeter::integratedLoudness() const {
    const std::size_t n = subBlocks.size();
    if (n == 0) return std::nullopt;
    // Sound under 400 ms is measured as one shorter block: two sums make a single 200 ms block.
    const std::size_t w = std::min<std::size_t>(n, 4);
    // The tiny addend keeps digital silence finite, at about -300.7.
    auto loudness = [](double z) { return 10 * std::log10(z + 1e-30) - 0.691; };
    std::vector<double> blocks;
    blocks.reserve(n - w + 1);
    double running = 0;
    for (std::size_t i = 0; i < n; ++i) {
        running += subBlocks[i];
        // Slides the window by one sum, so ten sums give seven blocks.
        if (i >= w) running -= subBlocks[i - w];
        if (i + 1 >= w) blocks.push_back(running / (static_cast<double>(w) * subBlockFrames));
    }
    auto meanAbove = [&](double threshold, bool& any) {
        double sum = 0;
        std::size_t count = 0;
        for (double z : blocks)
            if (loudness(z) > threshold) {
                sum += z;
                ++count;
            }
        any = count > 0;
        return count ? sum / static_cast<double>(count) : 0.0;
    };
    bool any = false;
    const double absoluteMean = meanAbove(-70, any);
    if (!any) return std::nullopt;
    // If the first mean measures -20, the second pass takes blocks louder than -30.
    const double relative = loudness(absoluteMean) - 10;
    const double gatedMean = meanAbove(relative, any);
    if (!any) return std::nullopt;
    return loudness(gatedMean);
}

}  // namespace tavlen
