#include "platform/media/AudioSampleReader.h"

#include "platform/media/LibavInput.h"
#include "platform/text/Elided.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace platform::media {

namespace {

constexpr double kPrerollSeconds = 0.1;

struct ResamplerFree {
    void operator()(SwrContext* c) const { swr_free(&c); }
};

}  // namespace

struct AudioSampleReader::State {
    // Held by libav's input for its waits: outlives it.
    std::function<bool()> interrupted;
    libav::OpenedStream s;
    AVStream* stream = nullptr;
    std::string name;
    Options options;
    int sourceChannels = 0;
    int sourceRate = 0;
    double duration = 0;
    // A mono source is resampled as mono and copied to both sides: libswresample would spread
    // it at -3 dB, and a mono recording should read as loud as it is.
    int convertChannels = 0;
    bool ownChannels = false;  // the source's channels, unmixed

    libav::Packet packet{av_packet_alloc()};
    libav::Frame frame{av_frame_alloc()};
    std::unique_ptr<SwrContext, ResamplerFree> resampler;
    AVChannelLayout inLayout{};  // as the source frames state it, to notice a change
    int inFormat = -1, inRate = 0;

    std::vector<float> pending;  // converted frames not yet read (convertChannels wide)
    std::size_t pendingAt = 0;   // in frames
    // Source frames, then converted frames, still to drop before the asked time after a seek.
    int64_t skipSource = 0;
    int64_t skipOutput = 0;
    // Output frames of silence still to give before the first converted one: the track has no
    // sample yet at the asked time (a sound that starts late on the file's clock).
    int64_t padOutput = 0;
    int64_t leadingSilence = 0;  // silent frames given since opening or the last seek
    // Seconds of the file's clock, while the first frame after opening or a seek is awaited.
    double seekTarget = 0;
    bool endOfInput = false, drained = false, flushed = false;

    ~State() { av_channel_layout_uninit(&inLayout); }


    [[noreturn]] void fail(const std::string& what, int rc) const {
        throw MediaReadError("Cannot decode the audio of " + name + ": " + what +
                             (rc < 0 ? " (" + libav::errorText(rc) + ")" : ""));
    }

    void makeResampler(const AVFrame* f) {
        AVChannelLayout in{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0 ||
            av_channel_layout_check(&f->ch_layout) == 0) {
            // Files that state only a count (WAV without a mask): the usual layout for that count,
            // so a 5.1 file is mixed down as 5.1 and not as six unnamed channels.
            av_channel_layout_default(&in, std::max(1, f->ch_layout.nb_channels));
        } else {
            av_channel_layout_copy(&in, &f->ch_layout);
        }
        AVChannelLayout out{};
        if (ownChannels && in.nb_channels == convertChannels) av_channel_layout_copy(&out, &in);  // as they are
        else av_channel_layout_default(&out, convertChannels);
        SwrContext* ctx = nullptr;
        int rc = swr_alloc_set_opts2(&ctx, &out, AV_SAMPLE_FMT_FLT, options.sampleRate, &in,
                                     static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&out);
        if (rc < 0 || !ctx) {
            av_channel_layout_uninit(&in);
            fail("no converter", rc);
        }
        // A down-mix is scaled so that full-scale sources stay within full scale.
        av_opt_set_double(ctx, "rematrix_maxval", 1.0, 0);
        rc = swr_init(ctx);
        if (rc < 0) {
            swr_free(&ctx);
            av_channel_layout_uninit(&in);
            fail("no converter", rc);
        }
        resampler.reset(ctx);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_copy(&inLayout, &f->ch_layout);
        inFormat = f->format;
        inRate = f->sample_rate;
    }

    // Decodes the next source frame; false at the end.
    bool decodeFrame() {
        for (;;) {
            int rc = avcodec_receive_frame(s.codec.get(), frame.get());
            if (rc == 0) return true;
            if (rc == AVERROR_EOF) {
                drained = true;
                return false;
            }
            if (rc != AVERROR(EAGAIN)) fail("damaged data", rc);
            if (endOfInput) {
                drained = true;
                return false;
            }
            rc = av_read_frame(s.input.get(), packet.get());
            if (rc == AVERROR_EOF) {
                endOfInput = true;
                avcodec_send_packet(s.codec.get(), nullptr);
                continue;
            }
            if (rc < 0) fail("the file cannot be read", rc);
            if (packet->stream_index == s.index) {
                rc = avcodec_send_packet(s.codec.get(), packet.get());
                av_packet_unref(packet.get());
                if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) fail("damaged data", rc);
            } else {
                av_packet_unref(packet.get());
            }
        }
    }

    // The first frame after a seek: the converter starts on a source sample that also falls on
    // the output grid (both rates divide the time there), a few grid steps early so its filter
    // has settled, and the converted samples before the asked time are dropped. The output is
    // then the same, sample for sample, as reading from the start.
    void startAfterSeek(const AVFrame* f) {
        const int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        const double frameStart = ts == AV_NOPTS_VALUE ? seekTarget : libav::secondsOf(s.input.get(), stream, ts);
        const int64_t srcRate = f->sample_rate, outRate = options.sampleRate;
        const int64_t g = std::gcd(srcRate, outRate);
        const int64_t srcStep = srcRate / g, outStep = outRate / g;
        const int64_t frameStartSrc = std::llround(frameStart * static_cast<double>(srcRate));
        int64_t grid = static_cast<int64_t>(std::floor(seekTarget * static_cast<double>(g)));
        grid -= (64 + srcStep - 1) / srcStep;
        const int64_t firstGrid = frameStartSrc <= 0 ? 0 : (frameStartSrc + srcStep - 1) / srcStep;
        grid = std::max(grid, firstGrid);
        skipSource = std::max<int64_t>(0, grid * srcStep - frameStartSrc);
        const int64_t fromTarget = std::llround(seekTarget * static_cast<double>(outRate)) - grid * outStep;
        skipOutput = std::max<int64_t>(0, fromTarget);
        // The track's first sample lies after the asked time: silence up to it.
        padOutput = std::max<int64_t>(0, -fromTarget);
        seekTarget = -1;
    }

    void append(const uint8_t** data, int count) {
        int room = swr_get_out_samples(resampler.get(), count);
        if (room <= 0) return;
        if (pendingAt > 0) {
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingAt * convertChannels));
            pendingAt = 0;
        }
        std::size_t had = pending.size();
        pending.resize(had + static_cast<std::size_t>(room) * convertChannels);
        uint8_t* out = reinterpret_cast<uint8_t*>(pending.data() + had);
        int made = swr_convert(resampler.get(), &out, room, data, count);
        if (made < 0) fail("conversion failed", made);
        pending.resize(had + static_cast<std::size_t>(made) * convertChannels);
        if (skipOutput > 0) {
            std::size_t drop = std::min<std::size_t>(static_cast<std::size_t>(skipOutput), static_cast<std::size_t>(made));
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(had),
                          pending.begin() + static_cast<std::ptrdiff_t>(had + drop * convertChannels));
            skipOutput -= static_cast<int64_t>(drop);
        }
    }

    // Fills `pending` with at least one more frame; false at the end.
    bool refill() {
        while (pendingFrames() == 0) {
            if (drained) {
                if (flushed || !resampler) return false;
                flushed = true;
                append(nullptr, 0);
                continue;
            }
            if (!decodeFrame()) continue;
            AVFrame* f = frame.get();
            if (!resampler || f->format != inFormat || f->sample_rate != inRate ||
                av_channel_layout_compare(&f->ch_layout, &inLayout) != 0) {
                if (resampler) append(nullptr, 0);  // keep what the old converter still holds
                makeResampler(f);
            }
            int offset = 0;
            if (seekTarget >= 0) startAfterSeek(f);
            if (skipSource > 0) {
                int64_t drop = std::min<int64_t>(skipSource, f->nb_samples);
                skipSource -= drop;
                offset = static_cast<int>(drop);
            }
            if (offset >= f->nb_samples) {
                av_frame_unref(f);
                continue;
            }
            const uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
            const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(f->format));
            const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format));
            const int planeCount = planar ? f->ch_layout.nb_channels : 1;
            for (int p = 0; p < planeCount && p < AV_NUM_DATA_POINTERS; ++p) {
                planes[p] = f->extended_data[p] + static_cast<std::ptrdiff_t>(offset) * bytes *
                                                      (planar ? 1 : f->ch_layout.nb_channels);
            }
            append(planes, f->nb_samples - offset);
            av_frame_unref(f);
        }
        return true;
    }

    std::size_t pendingFrames() const { return pending.size() / convertChannels - pendingAt; }
};

namespace {

void checkOptions(const AudioSampleReader::Options& options) {
    // libswresample mixes into at most 64 channels.
    if (options.channels < 0 || options.channels > 64)
        throw MediaReadError("Audio is read in at most 64 channels, or in its own.");
    if (options.sampleRate < 0) throw MediaReadError("The audio sample rate must be positive.");
}

}  // namespace

AudioSampleReader::AudioSampleReader(const std::filesystem::path& path, Options options) : d_(std::make_unique<State>()) {
    checkOptions(options);
    d_->options = options;
    d_->name = path.filename().string();
    d_->s = libav::openStream(path, AVMEDIA_TYPE_AUDIO, std::max(0, options.decoderThreads));
    finishOpening();
}

AudioSampleReader::AudioSampleReader(const HttpsMediaSource& source, Options options) : d_(std::make_unique<State>()) {
    checkOptions(options);
    d_->options = options;
    d_->interrupted = source.interrupted;
    libav::Input input = libav::openHttps(source, &d_->interrupted);
    d_->name = "\u201C" + platform::text::middleElided(source.url, 120) + "\u201D";
    d_->s = libav::openStream(std::move(input), d_->name, AVMEDIA_TYPE_AUDIO, std::max(0, options.decoderThreads));
    finishOpening();
}

void AudioSampleReader::finishOpening() {
    d_->stream = d_->s.input->streams[d_->s.index];
    if (!d_->packet || !d_->frame) throw MediaReadError("Out of memory opening " + d_->name + ".");
    d_->sourceChannels = d_->s.codec->ch_layout.nb_channels;
    d_->sourceRate = d_->s.codec->sample_rate;
    d_->duration = libav::endOf(d_->s.input.get(), d_->stream);
    if (d_->options.channels == 0) {
        if (d_->sourceChannels <= 0) throw MediaReadError("The audio of " + d_->name + " states no channels.");
        d_->options.channels = d_->sourceChannels;
        d_->convertChannels = d_->sourceChannels;
        d_->ownChannels = true;
    } else {
        d_->convertChannels = d_->sourceChannels == 1 ? 1 : d_->options.channels;
    }
    // Without a stated rate outputSampleRate() stays 0 for the caller to refuse; reading fails.
    if (d_->options.sampleRate == 0) d_->options.sampleRate = std::max(0, d_->sourceRate);
}

int AudioSampleReader::outputChannels() const { return d_->options.channels; }

int AudioSampleReader::outputSampleRate() const { return d_->options.sampleRate; }

AudioSampleReader::~AudioSampleReader() = default;

double AudioSampleReader::duration() const { return d_->duration; }

std::int64_t AudioSampleReader::leadingSilence() const { return d_->leadingSilence; }

int AudioSampleReader::sourceChannels() const { return d_->sourceChannels; }

int AudioSampleReader::sourceSampleRate() const { return d_->sourceRate; }

void AudioSampleReader::seek(double seconds) {
    State& s = *d_;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Decoding starts a little early: frame-based codecs (AAC, MP3) need the frame before to
    // rebuild the first one; what lies before the asked time is dropped by its time stamps.
    const int64_t ts = libav::timestampOf(s.s.input.get(), s.stream, seconds - kPrerollSeconds);
    int rc = avformat_seek_file(s.s.input.get(), s.s.index, INT64_MIN, ts, ts, 0);
    if (rc < 0) {
        const int64_t start = s.stream->start_time == AV_NOPTS_VALUE ? libav::clockOrigin(s.s.input.get(), s.stream) : s.stream->start_time;
        rc = av_seek_frame(s.s.input.get(), s.s.index, start, AVSEEK_FLAG_BACKWARD);
    }
    if (rc < 0) s.fail("cannot seek", rc);
    avcodec_flush_buffers(s.s.codec.get());
    s.resampler.reset();  // its delay line holds the old position's samples
    s.inFormat = -1;
    s.pending.clear();
    s.pendingAt = 0;
    s.skipSource = 0;
    s.skipOutput = 0;
    s.padOutput = 0;
    s.leadingSilence = 0;
    s.seekTarget = seconds;
    s.endOfInput = s.drained = s.flushed = false;
}

std::size_t AudioSampleReader::read(float* out, std::size_t frames) {
    State& s = *d_;
    std::size_t written = 0;
    while (written < frames) {
        if (s.padOutput == 0 && s.pendingFrames() == 0 && !s.refill()) break;
        if (s.padOutput > 0) {
            const auto n = static_cast<std::size_t>(std::min<int64_t>(s.padOutput, static_cast<int64_t>(frames - written)));
            std::fill_n(out + written * s.options.channels, n * s.options.channels, 0.0f);
            s.padOutput -= static_cast<int64_t>(n);
            s.leadingSilence += static_cast<int64_t>(n);
            written += n;
            continue;
        }
        std::size_t n = std::min(frames - written, s.pendingFrames());
        const float* from = s.pending.data() + s.pendingAt * s.convertChannels;
        if (s.convertChannels == s.options.channels) {
            std::memcpy(out + written * s.options.channels, from, n * s.options.channels * sizeof(float));
        } else {
            // Mono into every channel asked for.
            const std::size_t c = static_cast<std::size_t>(s.options.channels);
            for (std::size_t i = 0; i < n; ++i) std::fill_n(out + (written + i) * c, c, from[i]);
        }
        s.pendingAt += n;
        written += n;
    }
    return written;
}

}  // namespace platform::media
