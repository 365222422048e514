/*
 * Estimates the tempo of a sound and places its beats and downbeats in time. Samples become an
 * onset envelope with one value per hop, built from rises in the log spectrum; the envelope's
 * autocorrelation gives a beat period in envelope frames, and dynamic programming picks strong
 * frames spaced close to that period. analyze() runs these steps in order, converts frames to
 * seconds and tempo, and answers nothing when the sound is too short or shows no pulse.
 */
#include "platform/audio/dsp/AudioBeatTracker.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>
#include <numeric>

namespace platform::audio::AudioBeatTracker {

namespace {

constexpr std::size_t frameSize = 512;
constexpr std::size_t hop = 128;
constexpr std::size_t binCount = frameSize / 2;
// Seven edges make six half-open bands, so bins 1 to 3 form the first; bin 0 belongs to none.
constexpr std::size_t bandEdges[] = {1, 4, 10, 24, 56, 128, 256};

// FFTW's planner is not thread-safe; plans are made and destroyed under one lock, run freely.
std::mutex& plannerLock() {
    static std::mutex lock;
    return lock;
}

class RealFFT {
public:
    RealFFT()
        : in_(static_cast<float*>(fftwf_malloc(sizeof(float) * frameSize))),
          out_(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (binCount + 1)))) {
        std::lock_guard guard(plannerLock());
        plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(frameSize), in_, out_, FFTW_ESTIMATE);
    }
    ~RealFFT() {
        {
            std::lock_guard guard(plannerLock());
            fftwf_destroy_plan(plan_);
        }
        fftwf_free(in_);
        fftwf_free(out_);
    }
    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;

    float* input() { return in_; }
    void run() { fftwf_execute(plan_); }
    // The packed real transform's scale: bin k of it is twice the DFT bin.
    float magnitude(std::size_t k) const { return 2 * std::hypot(out_[k][0], out_[k][1]); }

private:
    float* in_;
    fftwf_complex* out_;
    fftwf_plan plan_ = nullptr;
};

double roundHalfAway(double v) { return std::round(v); }

}  // namespace

std::vector<float> onsetEnvelope(const std::vector<float>& samples, double sampleRate) {
    if (samples.size() < frameSize) return {};
    // Counts whole frames only: 1024 samples give (1024 - 512) / 128 + 1 = 5, and leftover samples
    // short of a hop are ignored.
    const std::size_t n = (samples.size() - frameSize) / hop + 1;
    std::vector<float> window(frameSize);
    for (std::size_t i = 0; i < frameSize; ++i)
        window[i] = static_cast<float>(0.8165 * (1 - std::cos(2 * std::numbers::pi * static_cast<double>(i) / frameSize)));

    RealFFT fft;
    std::vector<float> logSpectrum(binCount), previous(binCount, 0.0f);
    constexpr std::size_t bands = std::size(bandEdges) - 1;
    std::vector<std::array<float, bands>> bandValues(n);
    for (std::size_t f = 0; f < n; ++f) {
        const float* frame = samples.data() + f * hop;
        float* in = fft.input();
        for (std::size_t i = 0; i < frameSize; ++i) in[i] = frame[i] * window[i];
        fft.run();
        logSpectrum[0] = 0;  // the DC and Nyquist terms are dropped
        for (std::size_t k = 1; k < binCount; ++k) logSpectrum[k] = std::log1p(fft.magnitude(k) * 100.0f);
        for (std::size_t b = 0; b < bands; ++b) {
            float sum = 0;
            for (std::size_t k = bandEdges[b]; k < bandEdges[b + 1]; ++k)
                sum += std::max(logSpectrum[k] - previous[k], 0.0f);
            // The first frame has only the zeroed `previous` to compare with, so its whole
            // spectrum would count as an onset.
            bandValues[f][b] = f == 0 ? 0.0f : sum;
        }
        std::swap(previous, logSpectrum);
    }

    std::vector<float> envelope(n, 0.0f);
    for (std::size_t b = 0; b < bands; ++b) {
        float total = 0;
        for (const auto& v : bandValues) total += v[b];
        const float mean = total / static_cast<float>(n);
        // Dividing by its own mean gives each band equal weight, however loud it is. A silent band
        // is skipped, as its mean of 0 cannot be a divisor.
        if (!(mean > 0)) continue;
        for (std::size_t f = 0; f < n; ++f) envelope[f] += bandValues[f][b] / mean;
    }

    std::vector<float> sorted = envelope;
    std::sort(sorted.begin(), sorted.end());
    const float median = sorted[n / 2];
    const float high = sorted[std::min(n * 995 / 1000, n - 1)];
    // The 99.5th percentile must exceed three times the median: median 2 with high 5 is too flat,
    // high 7 passes. A median near 0 makes that ratio meaningless, so a small fixed floor decides
    // instead. A flat envelope becomes all zeros, which estimatePeriod() rejects.
    const bool peaky = (median <= 0.000001f && high > 0.000003f) || (median > 0.000001f && 3 * median < high);
    if (!peaky) return std::vector<float>(n, 0.0f);
    return normalizeEnvelope(envelope, static_cast<int>(sampleRate * 0.4 / hop));
}

std::vector<float> normalizeEnvelope(const std::vector<float>& x, int window) {
    const std::size_t n = x.size();
    const std::size_t half = window > 1 ? static_cast<std::size_t>(window / 2) : 1;
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + x[i];
    std::vector<float> y(n);
    for (std::size_t j = 0; j < n; ++j) {
        // The window shrinks at the ends and the divisor with it: with `half` 75, frame 0 averages
        // the 76 values from 0 to 75. The prefix sums make each mean a single subtraction.
        const std::size_t hi = std::min(j + half + 1, n), lo = j >= half ? j - half : 0;
        const auto localMean = static_cast<float>((prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo));
        y[j] = std::max(x[j] - localMean, 0.0f);
    }
    if (n == 0) return y;
    float mean = 0;
    for (float v : y) mean += v;
    mean /= static_cast<float>(n);
    float variance = 0;
    for (float v : y) variance += (v - mean) * (v - mean);
    variance /= static_cast<float>(n);
    if (!(variance > 0)) return y;
    // Scaling to unit deviation puts envelopes of different strength on one footing against the
    // fixed tightness in trackBeats(). The mean is not subtracted, so values stay at 0 or above.
    const float scale = std::sqrt(variance);
    for (float& v : y) v /= scale;
    return y;
}

double autocorrelation(const std::vector<float>& x, std::size_t lag) {
    const std::size_t n = x.size();
    if (lag >= n) return 0;
    float dot = 0;
    for (std::size_t i = 0; i + lag < n; ++i) dot += x[i] * x[i + lag];
    // Divided by the number of overlapping pairs, so long lags are not marked down for having
    // fewer.
    return static_cast<double>(dot) / static_cast<double>(n - lag);
}

std::optional<PeriodEstimate> estimatePeriod(const std::vector<float>& envelope, double f) {
    const std::size_t minLag = std::max<std::size_t>(static_cast<std::size_t>(std::floor(0.3 * f)), 2);
    const auto maxLag = static_cast<std::size_t>(std::ceil(1.2 * f));
    // Lags cover 0.3 to 1.2 s, which is 200 to 50 bpm. At 375 frames per second that is 112 to
    // 450, so more than 900 frames are needed.
    if (envelope.size() <= 2 * maxLag) return std::nullopt;
    const double a0 = autocorrelation(envelope, 0);
    if (!(a0 > 0)) return std::nullopt;
    std::vector<double> score(maxLag + 2, 0.0);
    std::vector<double> ac(maxLag + 2, 0.0);
    for (std::size_t lag = minLag - 1; lag <= maxLag + 1; ++lag) {
        // The distance from 120 bpm in octaves: at 60 bpm it is -1, which weights the correlation
        // by about 0.61.
        const double o = std::log2(f * 60 / static_cast<double>(lag) / 120);
        ac[lag] = autocorrelation(envelope, lag);
        score[lag] = std::exp(-0.5 * o * o) * ac[lag];
    }
    std::size_t best = minLag;
    for (std::size_t lag = minLag + 1; lag <= maxLag; ++lag)
        if (score[lag] > score[best]) best = lag;
    const double d = score[best - 1] - 2 * score[best] + score[best + 1];
    double offset = 0;
    // Fits a parabola through the best lag and its neighbours to find the peak between whole lags:
    // scores 0.6, 1.0 and 0.8 give +0.17. This is why one lag beyond each end of the range is
    // scored as well.
    if (d < 0) offset = std::clamp(0.5 * (score[best - 1] - score[best + 1]) / d, -0.5, 0.5);
    const double period =
        std::clamp(static_cast<double>(best) + offset, static_cast<double>(minLag), static_cast<double>(maxLag));
    // Confidence uses the raw correlation, without the preference for 120 bpm. The cap is needed
    // because the per-pair averages can exceed the one at lag 0.
    return PeriodEstimate{period, std::min(ac[best] / a0, 1.0)};
}

std::vector<std::size_t> trackBeats(const std::vector<float>& e, double period, double tightness) {
    const std::size_t n = e.size();
    if (n == 0 || period < 1) return {};
    const auto minStep = static_cast<std::size_t>(std::max(roundHalfAway(period * 0.5), 1.0));
    const auto maxStep = std::max(static_cast<std::size_t>(roundHalfAway(2 * period)), minStep);
    std::vector<double> score(n);
    std::vector<long> back(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        score[i] = e[i];
        // Chains can begin only in these first frames; later ones always link to a predecessor,
        // even at a loss. Returning early also keeps `i - minStep` below from wrapping.
        if (i < minStep) continue;
        const std::size_t from = i > maxStep ? i - maxStep : 0;
        double bestValue = 0;
        long bestFrame = -1;
        for (std::size_t k = from; k <= i - minStep; ++k) {
            const double l = std::log(static_cast<double>(i - k) / period);
            // The squared logarithm punishes half and double the period equally: at tightness 100
            // either costs about 48, a step of exactly one period nothing.
            const double value = score[k] - tightness * l * l;
            if (bestFrame < 0 || value > bestValue) {
                bestValue = value;
                bestFrame = static_cast<long>(k);
            }
        }
        score[i] = e[i] + bestValue;
        back[i] = bestFrame;
    }
    const auto tail = static_cast<std::size_t>(std::ceil(period));
    // The last beat is sought within the final period only, so the chain reaches the end of the
    // sound: 1000 frames with period 187.5 search from 812.
    std::size_t last = n > tail ? n - tail : 0;
    for (std::size_t i = last + 1; i < n; ++i)
        if (score[i] > score[last]) last = i;
    std::vector<std::size_t> beats;
    // Each link points to an earlier frame and a chain's first beat holds -1, so the walk ends; it
    // gathers the beats last to first.
    for (long b = static_cast<long>(last); b >= 0; b = back[static_cast<std::size_t>(b)]) beats.push_back(static_cast<std::size_t>(b));
    std::reverse(beats.begin(), beats.end());
    return beats;
}

std::optional<Analysis> analyze(const std::vector<float>& samples, double sampleRate) {
    if (!(sampleRate > 0)) return std::nullopt;
    const std::vector<float> envelope = onsetEnvelope(samples, sampleRate);
    if (envelope.size() <= static_cast<std::size_t>(2 * sampleRate / hop)) return std::nullopt;
    const double fps = sampleRate / hop;
    const auto estimate = estimatePeriod(envelope, fps);
    if (!estimate) return std::nullopt;
    const auto beats = trackBeats(envelope, estimate->period, 100.0);
    if (beats.size() < 2) return std::nullopt;

    Analysis a;
    // Half a frame is added to time a beat at its frame's centre: frame 375 at 48 kHz is 48256 /
    // 48000, about 1.005 s.
    for (std::size_t b : beats) a.beats.push_back((static_cast<double>(b) * hop + 256) / sampleRate);
    std::size_t phase = 0;
    double bestSum = -1;
    // Takes four beats to the bar and picks the starting beat whose every fourth one has the
    // largest envelope sum. Ties keep the earlier phase, so with fewer than four beats an empty
    // phase cannot win.
    for (std::size_t p = 0; p < 4; ++p) {
        double sum = 0;
        for (std::size_t i = p; i < beats.size(); i += 4) sum += envelope[beats[i]];
        if (sum > bestSum) {
            bestSum = sum;
            phase = p;
        }
    }
    for (std::size_t i = phase; i < beats.size(); i += 4) a.downbeats.push_back(a.beats[i]);
    // The period is in envelope frames: 375 per second and a period of 187.5 give 120 bpm.
    a.bpm = fps * 60 / estimate->period;
    a.confidence = estimate->confidence;
    return a;
}

}  // namespace platform::audio::AudioBeatTracker
