#include "platform/audio/AudioTimeStretchReader.h"

#include "platform/audio/AudioFormat.h"
#include "platform/media/AudioSampleReader.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {
constexpr std::int64_t kInputChunk = 2048;
}

std::unique_ptr<AudioTimeStretchReader> AudioTimeStretchReader::open(const std::filesystem::path& url, double speed) {
    std::unique_ptr<AudioTimeStretchReader> r(new AudioTimeStretchReader());
    try {
        media::AudioSampleReader probe(url, {kEngineRate, 2});
        r->channels_ = probe.sourceChannels() == 1 ? 1 : 2;
        r->duration_ = probe.duration();
    } catch (...) {
        return nullptr;
    }
    try {
        r->file_ = std::make_unique<media::AudioSampleReader>(url, media::AudioSampleReader::Options{kEngineRate, r->channels_, kDecoderThreads});
    } catch (...) {
        return nullptr;
    }
    r->speed_ = std::max(speed, 0.05);
    using RB = RubberBand::RubberBandStretcher;
    r->stretcher_ = std::make_unique<RB>(kEngineRate, static_cast<std::size_t>(r->channels_),
                                         RB::OptionProcessRealTime | RB::OptionEngineFaster, 1.0 / r->speed_);
    r->interleaved_.resize(static_cast<std::size_t>(kInputChunk * r->channels_));
    r->planarL_.resize(kInputChunk);
    r->planarR_.resize(kInputChunk);
    return r;
}

AudioTimeStretchReader::~AudioTimeStretchReader() = default;

bool AudioTimeStretchReader::feedOnce() {
    if (inputEnded_) return false;
    std::size_t got = 0;
    try {
        got = file_->read(interleaved_.data(), kInputChunk);
    } catch (...) {
        got = 0;
    }
    if (got == 0) {
        inputEnded_ = true;
        float* none[2] = {planarL_.data(), planarR_.data()};
        stretcher_->process(none, 0, true);
        return false;
    }
    for (std::size_t i = 0; i < got; ++i) {
        planarL_[i] = interleaved_[i * channels_];
        if (channels_ == 2) planarR_[i] = interleaved_[i * 2 + 1];
    }
    float* in[2] = {planarL_.data(), planarR_.data()};
    stretcher_->process(in, got, false);
    return true;
}

std::int64_t AudioTimeStretchReader::retrieve(std::int64_t frames, float* left, float* right) {
    float* out[2] = {left, right};
    return static_cast<std::int64_t>(stretcher_->retrieve(out, static_cast<std::size_t>(frames)));
}

void AudioTimeStretchReader::seek(std::int64_t sourceFrame) {
    stretcher_->reset();
    inputEnded_ = false;
    nextSourceFrame_ = sourceFrame;
    sourceRemainder_ = 0;
    try {
        file_->seek(secondsFromFrames(sourceFrame));
    } catch (...) {
        inputEnded_ = true;
    }
    // Pad the start and drop the stretcher's delay, so the first frames delivered after a seek
    // belong to the seek time and carry no latency.
    std::fill(planarL_.begin(), planarL_.end(), 0.0f);
    std::fill(planarR_.begin(), planarR_.end(), 0.0f);
    std::size_t pad = stretcher_->getPreferredStartPad();
    while (pad > 0) {
        const std::size_t n = std::min<std::size_t>(pad, kInputChunk);
        float* in[2] = {planarL_.data(), planarR_.data()};
        stretcher_->process(in, n, false);
        pad -= n;
    }
    std::int64_t drop = static_cast<std::int64_t>(stretcher_->getStartDelay());
    std::vector<float> sinkL(kInputChunk), sinkR(kInputChunk);
    while (drop > 0) {
        const int avail = stretcher_->available();
        if (avail > 0) {
            drop -= retrieve(std::min<std::int64_t>({drop, avail, kInputChunk}), sinkL.data(), sinkR.data());
        } else if (!feedOnce()) {
            if (stretcher_->available() <= 0) break;
        }
    }
}

std::int64_t AudioTimeStretchReader::read(std::int64_t frames, float* left, float* right, double at) {
    const std::int64_t n = std::min(frames, kOutputFrames);
    if (n < 1 || !std::isfinite(at)) return 0;
    const std::int64_t d = static_cast<std::int64_t>(std::floor(at * kEngineRate));
    if (d < 0 || at >= duration_) return 0;
    if (nextSourceFrame_ < 0 || std::llabs(d - nextSourceFrame_) > 2) seek(d);
    while (stretcher_->available() < n && feedOnce()) {
    }
    const int avail = stretcher_->available();
    if (avail <= 0) return 0;
    float scratch[1];
    float* r = channels_ == 2 ? right : scratch;
    std::int64_t got = 0;
    if (channels_ == 2) {
        got = retrieve(std::min<std::int64_t>(n, avail), left, r);
    } else {
        float* out[1] = {left};
        got = static_cast<std::int64_t>(stretcher_->retrieve(out, static_cast<std::size_t>(std::min<std::int64_t>(n, avail))));
    }
    // The source advances `speed` frames per output frame; the fraction is carried so that long
    // sequential reads never drift into a seek.
    const double consumed = speed_ * static_cast<double>(got) + sourceRemainder_;
    const double whole = std::floor(consumed);
    sourceRemainder_ = consumed - whole;
    nextSourceFrame_ += static_cast<std::int64_t>(whole);
    return got;
}

}  // namespace platform::audio
