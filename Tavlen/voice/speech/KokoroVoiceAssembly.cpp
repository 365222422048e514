/*
 * Turns the engine output of the spoken pieces into one run of samples with word markers, and
 * works out the engine speed that brings a line to a wanted length. join converts frame durations
 * to sample positions through cumulativeFrames and frameAt, asks quietEnd where the voice stops,
 * then copies, fades and pads each piece. nextSpeed stands apart and looks only at lengths already
 * measured. Nothing here keeps state between calls.
 */
#include "Tavlen/voice/speech/KokoroVoiceAssembly.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tavlen::KokoroVoiceAssembly {
namespace {

// The product of seconds and the rate, truncated, at least one sample where a step needs one.
std::int64_t samplesOf(double seconds, int sampleRate) {
    return static_cast<std::int64_t>(seconds * static_cast<double>(sampleRate));
}

std::int64_t pauseSamples(double pause, int sampleRate) {
    if (!std::isfinite(pause) || pause <= 0) return 0;
    return static_cast<std::int64_t>(std::floor(pause * static_cast<double>(sampleRate)));
}

}  // namespace

// Frames {3, 0, 2} give {0, 3, 3, 5}. The extra entry lets the end of the last token be looked up,
// and a negative duration counts as 0 so that the list never falls.
std::vector<std::int64_t> cumulativeFrames(std::span<const int> frames) {
    std::vector<std::int64_t> c;
    c.reserve(frames.size() + 1);
    c.push_back(0);
    for (int f : frames) c.push_back(c.back() + std::max(f, 0));
    return c;
}

std::int64_t frameAt(std::span<const std::int64_t> cumulative, std::int64_t k) {
    if (cumulative.empty()) return 0;
    const auto last = static_cast<std::int64_t>(cumulative.size()) - 1;
    return cumulative[static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, last))];
}

Joined join(std::span<const SpokenPiece> pieces, int sampleRate, int samplesPerFrame) {
    Joined out;
    const std::int64_t lead = samplesOf(leadIn, sampleRate);
    const std::int64_t fadeInLength = samplesOf(fadeIn, sampleRate);
    const std::int64_t fadeOutLength = samplesOf(fadeOut, sampleRate);
    const std::int64_t spf = samplesPerFrame;
    // Room for every piece whole and its pause, made once: the line is not moved as it grows.
    std::size_t room = 0;
    for (const SpokenPiece& piece : pieces)
        room += piece.samples.size() + static_cast<std::size_t>(pauseSamples(piece.pauseAfter, sampleRate));
    out.samples.reserve(room);
    for (const SpokenPiece& piece : pieces) {
        if (piece.units.empty() || piece.samples.empty()) continue;
        const std::vector<std::int64_t> c = cumulativeFrames(piece.frames);
        const std::int64_t speechStart = frameAt(c, piece.units.front().tokenRange.lowerBound) * spf;
        const std::int64_t speechEnd = frameAt(c, piece.units.back().tokenRange.upperBound) * spf;
        // With a lead of 1200 samples, speech starting at 3000 is cut from 1800 and its first word
        // is marked 1200 into the piece; speech starting at 600 is cut from 0 and marked at 600.
        const std::int64_t cutStart = std::max<std::int64_t>(speechStart - lead, 0);
        const std::int64_t cutEnd = quietEnd(piece.samples, speechEnd, piece.speechLimit, sampleRate);
        // quietEnd stays within the samples, so a start before the end keeps both iterators of the
        // copy valid. A piece dropped here loses its pause too.
        if (cutEnd <= cutStart) continue;

        const auto offset = static_cast<std::int64_t>(out.samples.size());
        out.samples.insert(out.samples.end(), piece.samples.begin() + cutStart, piece.samples.begin() + cutEnd);
        applyFades(std::span<float>(out.samples).subspan(static_cast<std::size_t>(offset)), fadeInLength, fadeOutLength);
        for (const KokoroUnit& unit : piece.units) {
            AIVoiceWords::Marker marker;
            marker.location = piece.range.lowerBound + unit.textRange.lowerBound;
            marker.length = unit.textRange.count();
            marker.frame = offset + std::max<std::int64_t>(frameAt(c, unit.tokenRange.lowerBound) * spf - cutStart, 0);
            // A word's end gets one extra frame, held inside the cut so that the marker does not
            // reach into the pause.
            const std::int64_t end = std::clamp<std::int64_t>(frameAt(c, unit.tokenRange.upperBound) * spf + spf,
                                                              cutStart, cutEnd);
            marker.endFrame = offset + end - cutStart;
            out.markers.push_back(marker);
        }
        // The silence goes in after the fades; put in earlier, it would take the fade-out and
        // leave the speech ending abruptly.
        out.samples.insert(out.samples.end(), static_cast<std::size_t>(pauseSamples(piece.pauseAfter, sampleRate)), 0.0f);
    }
    return out;
}

std::int64_t quietEnd(std::span<const float> samples, std::int64_t speechEnd, std::optional<std::int64_t> limit,
                      int sampleRate) {
    const std::int64_t window = std::max<std::int64_t>(samplesOf(quietWindow, sampleRate), 1);
    const std::int64_t hop = std::max<std::int64_t>(samplesOf(quietHop, sampleRate), 1);
    const std::int64_t reach = samplesOf(quietReach, sampleRate);
    const auto count = static_cast<std::int64_t>(samples.size());
    std::int64_t bound = std::min(speechEnd + reach, count);
    // A limit before the end of the speech is raised to it, so the limit itself takes nothing from
    // the piece's own words.
    if (limit) bound = std::min(std::max(*limit, speechEnd), bound);
    bound = std::max<std::int64_t>(bound, 0);
    // At 24000 samples a second a window is 960 samples and a hop 240. For speech ending at 10000
    // the first window starts at 9040, and if it is quiet the cut is 9280. When no window is quiet
    // the bound is the cut.
    for (std::int64_t w = std::max<std::int64_t>(speechEnd - window, 0); w + window <= bound; w += hop) {
        float sum = 0;
        for (std::int64_t i = w; i < w + window; ++i) {
            const float x = samples[static_cast<std::size_t>(i)];
            sum += x * x;
        }
        if (std::sqrt(sum / static_cast<float>(window)) < quietLevel) return std::min(w + hop, bound);
    }
    return bound;
}

// A fade-in of 4 multiplies by 0, 0.25, 0.5 and 0.75. In a span shorter than both fades they
// overlap and their factors multiply.
void applyFades(std::span<float> samples, std::int64_t fadeInLength, std::int64_t fadeOutLength) {
    const auto count = static_cast<std::int64_t>(samples.size());
    const std::int64_t n = std::clamp<std::int64_t>(fadeInLength, 0, count);
    const float dIn = n > 1 ? static_cast<float>(n) : 1.0f;
    for (std::int64_t i = 0; i < n; ++i) samples[static_cast<std::size_t>(i)] *= static_cast<float>(i) / dIn;
    const std::int64_t m = std::clamp<std::int64_t>(fadeOutLength, 0, count);
    const float dOut = m > 1 ? static_cast<float>(m) : 1.0f;
    for (std::int64_t i = 0; i < m; ++i)
        samples[static_cast<std::size_t>(count - 1 - i)] *= static_cast<float>(i) / dOut;
}

double nextSpeed(std::span<const SpeedPoint> points, double target) {
    if (points.empty() || !(target > 0)) return 1.0;
    std::optional<SpeedPoint> above;
    std::optional<SpeedPoint> below;
    for (const SpeedPoint& p : points) {
        if (p.length > target && (!above || p.length < above->length)) above = p;
        if (p.length < target && (!below || p.length > below->length)) below = p;
    }
    double answer = 0;
    if (above && below) {
        // Length is taken as linear in 1 / speed. Speed 1 giving 48000 and speed 2 giving 30000,
        // with a target of 36000, make r = 1 - 0.5 × 12000 / 18000 = 2/3, so the answer is 1.5.
        const double r = 1 / above->speed +
                         (1 / below->speed - 1 / above->speed) * (above->length - target) / (above->length - below->length);
        answer = 1 / r;
    } else {
        const SpeedPoint& last = points.back();
        answer = last.speed * last.length / target;
        if (points.size() >= 2) {
            const SpeedPoint& prev = points[points.size() - 2];
            const double dInv = 1 / prev.speed - 1 / last.speed;
            if (std::fabs(dInv) > 1e-9) {
                const double k = (prev.length - last.length) / dInv;
                if (k > 0) {
                    // The last two passes fit length = k / speed + c, where c is the part that
                    // speed does not shrink, such as pauses. A target at or below c cannot be
                    // reached by this fit, so the plain proportion stays.
                    const double c = last.length - k / last.speed;
                    if (target > c) answer = k / (target - c);
                }
            }
        }
    }
    // NaN has to be caught before the clamp, whose comparisons would let it through.
    if (std::isnan(answer)) return 2.2;
    return std::clamp(answer, 0.5, 2.2);
}

}  // namespace tavlen::KokoroVoiceAssembly
