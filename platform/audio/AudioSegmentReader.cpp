/*
 * Reads one source through either of two paths, chosen at open(): a plain decoder at normal speed,
 * or the time stretch at other speeds. The plain path keeps the frame it expects to be asked for
 * next, so reads that follow on need no seek. Decoded samples arrive interleaved and are split
 * into the caller's channel buffers.
 */
#include "platform/audio/AudioSegmentReader.h"

#include "platform/audio/AudioFormat.h"
#include "platform/media/AudioSampleReader.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

std::unique_ptr<AudioSegmentReader> AudioSegmentReader::open(const std::filesystem::path& url, double speed) {
    std::unique_ptr<AudioSegmentReader> r(new AudioSegmentReader());
    // A speed that is not finite, or is below 0.05, becomes 0.05.
    r->speed_ = std::isfinite(speed) ? std::max(speed, 0.05) : 0.05;
    // Speeds within 0.001 of 1 skip the stretch and play as 1.
    if (std::fabs(r->speed_ - 1.0) > 0.001) {
        r->stretch_ = AudioTimeStretchReader::open(url, r->speed_);
        if (!r->stretch_) return nullptr;
        r->channels_ = r->stretch_->channels();
        return r;
    }
    try {
        // The source's own channel count decides mono or stereo; the reader converts rate and
        // layout (more than two channels are mixed down with an explicit layout).
        r->file_ = std::make_unique<media::AudioSampleReader>(url, media::AudioSampleReader::Options{kEngineRate, 2, kDecoderThreads});
        // The first reader converts to stereo but still reports the source's own count; a mono
        // source is then reopened with one channel, so that interleaved_ holds one sample per
        // frame.
        r->channels_ = r->file_->sourceChannels() == 1 ? 1 : 2;
        r->duration_ = r->file_->duration();
        if (r->channels_ == 1)
            r->file_ = std::make_unique<media::AudioSampleReader>(url, media::AudioSampleReader::Options{kEngineRate, 1, kDecoderThreads});
    } catch (...) {
        return nullptr;
    }
    r->interleaved_.resize(static_cast<std::size_t>(kMaxFrames * r->channels_));
    return r;
}

AudioSegmentReader::~AudioSegmentReader() = default;

std::int64_t AudioSegmentReader::read(std::int64_t frames, float* left, float* right, double at) {
    if (stretch_) return stretch_->read(frames, left, right, at);
    if (frames < 1 || !std::isfinite(at)) return 0;
    const std::int64_t n = std::min(frames, kMaxFrames);
    const std::int64_t d = framesFromSeconds(at);
    // -1 forces a seek on the first read. A difference of one frame counts as rounding: with 4800
    // expected, 4801 reads on and 4802 seeks.
    if (nextOutputFrame_ < 0 || std::llabs(d - nextOutputFrame_) >= 2) {
        if (at < 0 || at >= duration_) return 0;
        try {
            file_->seek(at);
        } catch (...) {
            return 0;
        }
        nextOutputFrame_ = d;
    }
    std::size_t got = 0;
    try {
        got = file_->read(interleaved_.data(), static_cast<std::size_t>(n));
    } catch (...) {
        return 0;
    }
    for (std::size_t i = 0; i < got; ++i) {
        left[i] = interleaved_[i * channels_];
        // With one channel `right` is never touched, so the caller may leave it unset.
        if (channels_ == 2) right[i] = interleaved_[i * 2 + 1];
    }
    nextOutputFrame_ += static_cast<std::int64_t>(got);
    return static_cast<std::int64_t>(got);
}

}  // namespace platform::audio
