/*
 * Each stream's share of a block goes from its ring into the scratch buffers, is shaped there by
 * the gain curve, and is then added to the outputs, either directly or through the scene chain,
 * scaled by the track fader. The scratch buffers are cleared and reused for each stream, and each
 * chain carries state from block to block, so one thread at a time may render, with blocks in
 * timeline order for unbroken effects.
 */
#include "platform/audio/AudioTrackRenderer.h"

#include "platform/audio/AudioFormat.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

AudioTrackRenderer::AudioTrackRenderer(std::shared_ptr<AudioTrackFeeder> feeder, float fader)
    : feeder_(std::move(feeder)), fader_(fader), scratchLeft_(kMaxFrames), scratchRight_(kMaxFrames) {}

bool AudioTrackRenderer::idle() {
    const StreamSet* set = feeder_->published().load();
    if (!set) return false;
    bool any = false;
    // adoptRestart stands on the left of the || so that it runs for every stream, even after one
    // has reported a restart.
    for (const auto& stream : set->streams) any = stream->ring.adoptRestart() || any;
    return any;
}

std::int64_t AudioTrackRenderer::renderTrack(std::int64_t a, std::int64_t frames, float* left, float* right) {
    // The scratch buffers hold kMaxFrames; a longer block is refused whole, leaving the outputs
    // untouched.
    if (frames > kMaxFrames || frames <= 0) return 0;
    const StreamSet* set = feeder_->published().load();
    if (!set) return 0;
    const float f = fader_.load(std::memory_order_relaxed);
    std::int64_t missing = 0;
    float* sl = scratchLeft_.data();
    float* sr = scratchRight_.data();
    for (const auto& stream : set->streams) {
        SegmentStream& st = *stream;
        const SceneBox* box = st.scene ? st.scene->load() : nullptr;
        // A stream with a chain is rendered past its end for the chain's tail, rounded up to a
        // whole frame, so that the effect can ring out.
        const std::int64_t tail =
            box && box->chain ? static_cast<std::int64_t>(std::ceil(box->chain->tailSeconds.load(std::memory_order_relaxed) * kEngineRate)) : 0;
        const std::int64_t s = std::max(st.startFrame, a);
        const std::int64_t e = std::min(st.endFrame + tail, a + frames);
        if (s >= e) continue;
        const std::int64_t n = e - s;
        const std::int64_t offset = s - a;
        // Of the n frames, the first k come from the segment and the rest are tail. A stream over
        // frames 1000 to 1500 with a tail of 200, in a block of 512 from 1400, gives s = 1400, e =
        // 1700, n = 300 and k = 100.
        const std::int64_t k = std::max<std::int64_t>(std::min(st.endFrame, e) - s, 0);
        // Frames after the first k must be silent, since the chain is fed all n of them.
        std::fill(sl, sl + n, 0.0f);
        std::fill(sr, sr + n, 0.0f);
        if (k > 0) {
            const std::int64_t got = st.ring.mix(s, k, sl, sr);
            missing += k - got;
        }
        const GainBox* gain = st.gain.load();
        applyGain(st.segment, gain ? gain->sampler.get() : st.segment.gain.get(), s, k);
        if (box && box->chain) {
            // A gap or jump since the chain's last block means its stored sound belongs elsewhere
            // on the timeline, so it is cleared before use.
            if (st.renderedUpTo != s) box->chain->reset();
            st.renderedUpTo = e;
            applyScene(*box, n, left + offset, right + offset, f);
        } else {
            for (std::int64_t j = 0; j < n; ++j) {
                left[offset + j] += sl[j] * f;
                right[offset + j] += sr[j] * f;
            }
        }
    }
    meterSlot_->raise(peakOf(left, static_cast<long>(frames)), peakOf(right, static_cast<long>(frames)));
    return missing;
}

void AudioTrackRenderer::applyGain(const AudioEngineConfig::Segment&, const GainSampler* sampler, std::int64_t s,
                                   std::int64_t k) {
    if (!sampler || k <= 0) return;
    const double t0 = secondsFromFrames(s);
    float g = sampler->value(t0);
    float* sl = scratchLeft_.data();
    float* sr = scratchRight_.data();
    for (std::int64_t index = 0; index < k;) {
        // The curve is sampled at the ends of pieces of up to 64 frames and ramped linearly
        // between, which avoids a sampler call per frame. For k = 100 the pieces are 64 and 36
        // frames, with three calls in all.
        const std::int64_t m = std::min<std::int64_t>(64, k - index);
        const float next = sampler->value(t0 + static_cast<double>(index + m) / kEngineRate);
        const float step = (next - g) / static_cast<float>(m);
        for (std::int64_t i = 0; i < m; ++i) {
            sl[index + i] *= g;
            sr[index + i] *= g;
            g += step;
        }
        // Taking the sampled value drops the rounding error that the repeated additions built up.
        g = next;
        index += m;
    }
}

void AudioTrackRenderer::applyScene(const SceneBox& box, std::int64_t n, float* left, float* right, float f) {
    SceneChainPort& chain = *box.chain;
    const float* sl = scratchLeft_.data();
    const float* sr = scratchRight_.data();
    const std::int64_t usable = std::min<std::int64_t>(n, chain.maxFrames());
    std::copy(sl, sl + usable, chain.input(0));
    std::copy(sr, sr + usable, chain.input(std::min(chain.inputChannels() - 1, 1)));
    const float amount = static_cast<float>(box.scene.amount);
    // Dry and wet shares add up to the fader: with f = 0.8 and an amount of 0.25, dry is 0.6 and
    // wet is 0.2 before compensation.
    const float dry = f * static_cast<float>(1.0 - box.scene.amount);
    for (std::int64_t i = 0; i < n; ++i) {
        left[i] += dry * sl[i];
        right[i] += dry * sr[i];
    }
    int channels = 0;
    const float* const* wet = n <= chain.maxFrames() ? chain.process(static_cast<int>(n), &channels) : nullptr;
    if (wet && channels > 0) {
        const float w = f * (box.compensation * amount);
        const float* wl = wet[0];
        // A chain with one output channel feeds both sides.
        const float* wr = wet[std::min(channels - 1, 1)];
        for (std::int64_t i = 0; i < n; ++i) {
            left[i] += w * wl[i];
            right[i] += w * wr[i];
        }
    } else {
        // With no processed sound, the wet share is filled with dry sound, uncompensated, so the
        // segment keeps its full level instead of dropping to the dry share.
        const float w = f * amount;
        for (std::int64_t i = 0; i < n; ++i) {
            left[i] += w * sl[i];
            right[i] += w * sr[i];
        }
    }
}

}  // namespace platform::audio
