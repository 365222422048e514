/*
 * Turns blocks of interleaved float sound into AAC packets placed on the recording's clock.
 * encode() resamples each block into a FIFO of planar samples, filling gaps with silence and
 * trimming overlaps; encodeFrames() takes codec-sized frames out and receive() hands the packets
 * to the caller's sink. Two counters at kSampleRate carry the timing: queuedPos_ counts samples
 * per channel written to the FIFO, encodedPos_ those taken out. finish() drains resampler, FIFO
 * and encoder, and must come last because the encoder then takes no more frames.
 */
#include "platform/capture/RecordingAudioEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <stdexcept>
#include <string>

namespace platform::capture {

namespace {

std::string errorText(int rc) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, buffer, sizeof buffer);
    return buffer;
}

constexpr int kMaxChannels = 8;

}  // namespace

RecordingAudioEncoder::RecordingAudioEncoder(int channels, int bitRate, bool globalHeader) : channels_(channels) {
    if (channels < 1 || channels > 2) throw std::runtime_error("a recording's sound has one or two channels");
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac) throw std::runtime_error("this FFmpeg has no AAC encoder");
    codec_ = avcodec_alloc_context3(aac);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !frame_ || !packet_) {
        // The destructor doesn't run when a constructor throws, so each failure from here on frees
        // by hand.
        freeAll();
        throw std::runtime_error("out of memory");
    }
    av_channel_layout_default(&codec_->ch_layout, channels);
    codec_->sample_rate = kSampleRate;
    codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec_->bit_rate = bitRate;
    codec_->time_base = AVRational{1, kSampleRate};
    // Puts the codec's setup data in extradata, for containers that keep it in their header; it
    // has to be set before avcodec_open2.
    if (globalHeader) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(codec_, aac, nullptr);
    if (rc < 0) {
        freeAll();
        throw std::runtime_error("the AAC encoder could not start (" + errorText(rc) + ")");
    }
    frameSize_ = codec_->frame_size > 0 ? codec_->frame_size : 1024;
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->sample_rate = kSampleRate;
    frame_->nb_samples = frameSize_;
    // Only a starting size: av_audio_fifo_write enlarges the FIFO when a write doesn't fit.
    fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, frameSize_ * 16);
    if (av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout) < 0 || av_frame_get_buffer(frame_, 0) < 0 ||
        !fifo_) {
        freeAll();
        throw std::runtime_error("out of memory");
    }
}

RecordingAudioEncoder::~RecordingAudioEncoder() { freeAll(); }

// Works on a half-built object too, since FFmpeg's free calls accept null. They also reset the
// pointer, except av_audio_fifo_free, which takes it by value.
void RecordingAudioEncoder::freeAll() {
    swr_free(&resampler_);
    if (fifo_) av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
}

// Keeps the resampler while the format stays the same, so its filter state runs on across block
// borders. After a failure resampler_ is null, and the next call builds a new one.
int RecordingAudioEncoder::useFormat(int sampleRate, int channels) {
    if (resampler_ && sampleRate == inRate_ && channels == inChannels_) return 0;
    if (resampler_) {
        // The source changed its format: what the old one still holds comes first.
        const int rc = flushResampler();
        if (rc < 0) return rc;
        swr_free(&resampler_);
    }
    AVChannelLayout in{};
    AVChannelLayout out{};
    av_channel_layout_default(&in, channels);
    av_channel_layout_default(&out, channels_);
    int rc = swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_FLTP, kSampleRate, &in, AV_SAMPLE_FMT_FLT,
                                 sampleRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (rc < 0) return rc;
    rc = swr_init(resampler_);
    if (rc < 0) {
        swr_free(&resampler_);
        return rc;
    }
    inRate_ = sampleRate;
    inChannels_ = channels;
    return 0;
}

// Resamples `frames` input frames into the FIFO and advances queuedPos_ by what came out, which
// can be less than went in because the resampler holds some back. A null input drains that
// remainder.
int RecordingAudioEncoder::convert(const float* input, int frames) {
    const int capacity = swr_get_out_samples(resampler_, input ? frames : 0);
    if (capacity < 0) return capacity;
    if (capacity == 0) return 0;
    planes_.resize(static_cast<size_t>(channels_));
    uint8_t* out[kMaxChannels] = {};
    for (int c = 0; c < channels_; ++c) {
        auto& plane = planes_[static_cast<size_t>(c)];
        if (plane.size() < static_cast<size_t>(capacity)) plane.resize(static_cast<size_t>(capacity));
        out[c] = reinterpret_cast<uint8_t*>(plane.data());
    }
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(input)};
    const int made = swr_convert(resampler_, out, capacity, input ? in : nullptr, input ? frames : 0);
    if (made < 0) return made;
    if (made > 0) {
        const int rc = av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out), made);
        if (rc < 0) return rc;
        queuedPos_ += made;
    }
    return 0;
}

int RecordingAudioEncoder::flushResampler() {
    if (!resampler_) return 0;
    for (;;) {
        const int64_t before = queuedPos_;
        const int rc = convert(nullptr, 0);
        if (rc < 0) return rc;
        // A round that queued nothing means the resampler is empty.
        if (queuedPos_ == before) return 0;
    }
}

int RecordingAudioEncoder::encode(const RecordingAudioBuffer& buffer, const PacketSink& sink) {
    const CaptureSound& sound = buffer.sound;
    int rc = useFormat(sound.sampleRate, sound.channels);
    if (rc < 0) return rc;
    const float* input = sound.samples.data();
    int64_t frames = sound.frameCount();

    // Where the block belongs on the recording's clock, against where the sound so far ends.
    const int64_t target = av_rescale_rnd(buffer.timeNs, kSampleRate, 1'000'000'000, AV_ROUND_NEAR_INF);
    // Input still inside the resampler counts as already placed; without it each block would seem
    // to come late.
    const int64_t expected = queuedPos_ + swr_get_delay(resampler_, kSampleRate);
    // With target 5000 and expected 4400, 600 samples are missing if that reaches kDriftTolerance;
    // at an input rate of half kSampleRate that makes 300 frames of silence. Smaller differences
    // are left alone.
    if (target - expected >= kDriftTolerance) {
        // A gap (or a late first block): silence keeps the sound in step with the picture.
        int64_t missing = av_rescale_rnd(target - expected, inRate_, kSampleRate, AV_ROUND_NEAR_INF);
        constexpr int64_t kChunk = 4096;
        const std::vector<float> zeros(static_cast<size_t>(kChunk * inChannels_), 0.0f);
        while (missing > 0) {
            const int64_t n = std::min(missing, kChunk);
            rc = convert(zeros.data(), static_cast<int>(n));
            if (rc < 0) return rc;
            missing -= n;
            // Encoding while the silence is made keeps a long gap from piling up in the FIFO.
            if (queuedPos_ - encodedPos_ - kHoldBack >= frameSize_) {
                rc = encodeFrames((queuedPos_ - encodedPos_ - kHoldBack) / frameSize_ * frameSize_, sink);
                if (rc < 0) return rc;
            }
        }
    } else if (expected - target >= kDriftTolerance) {
        // The block overlaps sound already written: its start is left out.
        const int64_t skip =
            std::min(frames, av_rescale_rnd(expected - target, inRate_, kSampleRate, AV_ROUND_NEAR_INF));
        // Samples are interleaved, so one frame is one float per channel. A block that is
        // overlapped entirely leaves frames at 0 and adds nothing.
        input += skip * sound.channels;
        frames -= skip;
    }
    if (frames > 0) {
        rc = convert(input, static_cast<int>(frames));
        if (rc < 0) return rc;
    }
    // The last kHoldBack samples stay queued, so finish() can still cut them off. Of the rest only
    // whole frames go: 2500 ready samples with a frame size of 1024 give 2048.
    const int64_t ready = av_audio_fifo_size(fifo_) - kHoldBack;
    if (ready >= frameSize_) return encodeFrames(ready / frameSize_ * frameSize_, sink);
    return 0;
}

// Only the last frame may be shorter than frameSize_, so encode() passes whole multiples and
// finish() alone passes a remainder.
int RecordingAudioEncoder::encodeFrames(int64_t samples, const PacketSink& sink) {
    while (samples > 0) {
        const int n = static_cast<int>(std::min<int64_t>(samples, frameSize_));
        // The encoder may still hold a reference to the previous frame's buffer, which must not be
        // overwritten.
        int rc = av_frame_make_writable(frame_);
        if (rc < 0) return rc;
        frame_->nb_samples = n;
        rc = av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->extended_data), n);
        if (rc < 0) return rc;
        // The time base is one sample, so the sample position serves as the timestamp.
        frame_->pts = encodedPos_;
        encodedPos_ += n;
        samples -= n;
        rc = avcodec_send_frame(codec_, frame_);
        if (rc < 0) return rc;
        rc = receive(sink);
        if (rc < 0) return rc;
    }
    return 0;
}

int RecordingAudioEncoder::receive(const PacketSink& sink) {
    for (;;) {
        int rc = avcodec_receive_packet(codec_, packet_);
        // Needing more input and being fully drained are both normal ends here.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
        if (rc < 0) return rc;
        // The encoder's priming packet lies before time zero. An edit list would hide it, but a
        // fragmented file's header is written before any sound; leaving it out keeps the sound
        // in step with the picture.
        if (packet_->pts < 0) {
            av_packet_unref(packet_);
            continue;
        }
        // The packet is released right after the call, so a sink that keeps it needs its own
        // reference.
        rc = sink(*packet_);
        av_packet_unref(packet_);
        if (rc < 0) return rc;
    }
}

int RecordingAudioEncoder::finish(std::optional<int64_t> endNs, const PacketSink& sink) {
    int rc = flushResampler();
    if (rc < 0) return rc;
    int64_t samples = av_audio_fifo_size(fifo_);
    if (endNs) {
        const int64_t end = av_rescale_rnd(*endNs, kSampleRate, 1'000'000'000, AV_ROUND_NEAR_INF);
        // With the end at 10000, encodedPos_ at 9000 and 1500 samples queued, 1000 are encoded and
        // 500 dropped. An end already passed gives 0, and one beyond the queue adds no silence.
        samples = std::clamp<int64_t>(end - encodedPos_, 0, samples);
    }
    rc = encodeFrames(samples, sink);
    if (rc < 0) return rc;
    av_audio_fifo_reset(fifo_);
    // A null frame starts draining, after which receive() collects the packets the encoder still
    // holds.
    rc = avcodec_send_frame(codec_, nullptr);
    if (rc < 0 && rc != AVERROR_EOF) return rc;
    return receive(sink);
}

}  // namespace platform::capture
