#include "platform/media/AACFileWriter.h"

#include "platform/media/ParallelRows.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <thread>
#include <random>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace platform::media {

namespace {

std::string errorText(int rc) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, buffer, sizeof buffer);
    return buffer;
}

// No part is shorter than this many frames; the parts are encoded at once, one thread each. Each
// part after the first starts its encoder `warmUp` frames early, so that its window decisions
// and its rate control have settled on the same sound by the frame it keeps; each part before
// the last reads `lookAhead` frames past its end, as an encoder running on would.
constexpr std::size_t minPartFrames = 40;  // under 2 s at 24 kHz
constexpr std::size_t maxParts = 4;
constexpr std::size_t warmUp = 8;
constexpr std::size_t lookAhead = 4;

struct Packets {
    std::vector<AVPacket*> list;
    Packets() = default;
    Packets(const Packets&) = delete;
    Packets& operator=(const Packets&) = delete;
    Packets(Packets&& other) noexcept : list(std::move(other.list)) { other.list.clear(); }
    Packets& operator=(Packets&& other) noexcept {
        std::swap(list, other.list);
        return *this;
    }
    ~Packets() {
        for (AVPacket*& p : list) av_packet_free(&p);
    }
};

void check(int rc, const char* what) {
    if (rc < 0) throw MediaWriteError(std::string(what) + " (" + errorText(rc) + ")");
}

struct Encoder {
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    Encoder(int channels, int sampleRate, int bitRate, bool globalHeader, AACSearch search) {
        const AVCodec* aac = avcodec_find_encoder_by_name("aac");
        if (!aac) throw MediaWriteError("this ffmpeg has no AAC encoder");
        codec = avcodec_alloc_context3(aac);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!codec || !frame || !packet) throw MediaWriteError("out of memory");
        av_channel_layout_default(&codec->ch_layout, channels);
        codec->sample_rate = sampleRate;
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->bit_rate = bitRate;
        codec->time_base = AVRational{1, sampleRate};
        if (globalHeader) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        if (search == AACSearch::fast) {
            // Temporal noise shaping and noise substitution cost a fifth of the encoder's time
            // and bring speech at this rate nothing measurable.
            av_dict_set(&options, "aac_coder", "fast", 0);
            av_dict_set(&options, "aac_tns", "0", 0);
            av_dict_set(&options, "aac_pns", "0", 0);
        } else {
            av_dict_set(&options, "aac_coder", "twoloop", 0);
        }
        const int opened = avcodec_open2(codec, aac, &options);
        av_dict_free(&options);
        check(opened, "the AAC encoder could not start");
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = sampleRate;
        check(av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout), "out of memory");
        frame->nb_samples = frameSize();
        check(av_frame_get_buffer(frame, 0), "out of memory");
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }

    int frameSize() const { return codec->frame_size > 0 ? codec->frame_size : 1024; }

    // The packets of the samples [from, to), keeping those whose time is in [keepFrom, keepTo)
    // (sample times of the whole sound; the encoder's own delay counted).
    Packets encode(const std::vector<std::vector<float>>& channels, std::size_t from, std::size_t to,
                   std::int64_t keepFrom, std::int64_t keepTo) {
        Packets kept;
        auto drain = [&](AVFrame* input) {
            check(avcodec_send_frame(codec, input), "the encoder refused the sound");
            for (;;) {
                const int rc = avcodec_receive_packet(codec, packet);
                if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
                check(rc, "the encoder failed");
                if (packet->pts >= keepFrom && packet->pts < keepTo) {
                    AVPacket* copy = av_packet_alloc();
                    if (!copy) throw MediaWriteError("out of memory");
                    av_packet_move_ref(copy, packet);
                    kept.list.push_back(copy);
                } else {
                    av_packet_unref(packet);
                }
            }
        };
        const auto size = static_cast<std::size_t>(frameSize());
        for (std::size_t at = from; at < to;) {
            const std::size_t n = std::min(size, to - at);
            check(av_frame_make_writable(frame), "out of memory");
            for (std::size_t c = 0; c < channels.size(); ++c) {
                auto* plane = reinterpret_cast<float*>(frame->extended_data[c]);
                std::memcpy(plane, channels[c].data() + at, n * sizeof(float));
                std::fill(plane + n, plane + size, 0.0f);
            }
            frame->nb_samples = static_cast<int>(n);
            frame->pts = static_cast<std::int64_t>(at);
            drain(frame);
            at += n;
        }
        drain(nullptr);
        return kept;
    }
};

// How many parts a sound of `frames` frames is encoded in.
std::size_t partCount(std::size_t frames, int wanted, AACSearch search) {
    // The two-loop search spends its bits over a longer stretch than the parts' warm-up: parts
    // of it come out a dB or two further from the input.
    if (search != AACSearch::fast) return 1;
    static const auto cores = static_cast<std::size_t>(usableCores());
    const std::size_t asked = wanted > 0 ? static_cast<std::size_t>(wanted) : std::min(cores, maxParts);
    return std::clamp<std::size_t>(std::min(asked, frames / minPartFrames), 1, maxParts);
}

// Runs body(k) for every part at once: part 0 on this thread, each other on one of its own;
// the first part's error, in order, is thrown once all have ended.
void inParts(std::size_t parts, const std::function<void(std::size_t)>& body) {
    std::vector<std::exception_ptr> errors(parts);
    auto guarded = [&](std::size_t k) {
        try {
            body(k);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> workers;
        for (std::size_t k = 1; k < parts; ++k) workers.emplace_back(guarded, k);
        if (parts > 0) guarded(0);
    }
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

// The whole sound's packets in order.
std::vector<Packets> encodeParts(const std::vector<std::vector<float>>& channels, int sampleRate, int bitRate,
                                 bool globalHeader, AACSearch search, int wantedParts, AVCodecParameters* parameters) {
    const int count = static_cast<int>(channels.size());
    Encoder first(count, sampleRate, bitRate, globalHeader, search);
    check(avcodec_parameters_from_context(parameters, first.codec), "the AAC encoder could not start");
    const auto size = static_cast<std::size_t>(first.frameSize());
    const std::size_t total = channels.front().size();
    const std::size_t frames = (total + size - 1) / size;
    const std::size_t parts = partCount(frames, wantedParts, search);
    const std::size_t per = (frames + parts - 1) / parts;
    constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
    // Part k keeps the packets of [cut(k), cut(k + 1)); the first keeps the encoder's lead-in.
    auto cut = [&](std::size_t k) -> std::int64_t {
        if (k == 0) return std::numeric_limits<std::int64_t>::min();
        if (k == parts) return never;
        return static_cast<std::int64_t>(k * per * size);
    };
    auto run = [&](Encoder& encoder, std::size_t k) {
        const std::size_t from = k == 0 ? 0 : (k * per - std::min(k * per, warmUp)) * size;
        const std::size_t to = k + 1 == parts ? total : std::min(total, ((k + 1) * per + lookAhead) * size);
        return encoder.encode(channels, from, to, cut(k), cut(k + 1));
    };
    std::vector<Packets> out(parts);
    inParts(parts, [&](std::size_t k) {
        if (k == 0) {
            out[0] = run(first, 0);
            return;
        }
        Encoder encoder(count, sampleRate, bitRate, globalHeader, search);
        out[k] = run(encoder, k);
    });
    return out;
}

struct Decoder {
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    explicit Decoder(const AVCodecParameters* parameters) {
        const AVCodec* aac = avcodec_find_decoder(AV_CODEC_ID_AAC);
        if (!aac) throw MediaWriteError("this ffmpeg has no AAC decoder");
        codec = avcodec_alloc_context3(aac);
        frame = av_frame_alloc();
        if (!codec || !frame) throw MediaWriteError("out of memory");
        check(avcodec_parameters_to_context(codec, parameters), "the AAC decoder could not start");
        codec->pkt_timebase = AVRational{1, parameters->sample_rate};
        check(avcodec_open2(codec, aac, nullptr), "the AAC decoder could not start");
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() {
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }
};

// The sound of the parts' packets as a player decodes the file, `total` samples a channel. A
// frame decodes from its own packet and the one before, so each part is decoded at once with
// the last packet of the part before it put in front, and keeps only its own stretch.
std::vector<std::vector<float>> decodeParts(const std::vector<Packets>& parts, const AVCodecParameters* parameters,
                                            std::size_t total) {
    const auto count = static_cast<std::size_t>(parameters->ch_layout.nb_channels);
    std::vector<std::vector<float>> heard(count, std::vector<float>(total, 0.0f));
    auto run = [&](std::size_t k) {
        const Packets& part = parts[k];
        if (part.list.empty()) return;
        const std::int64_t from = k == 0 ? 0 : part.list.front()->pts;
        const std::int64_t to =
            k + 1 < parts.size() && !parts[k + 1].list.empty() ? parts[k + 1].list.front()->pts : static_cast<std::int64_t>(total);
        Decoder decoder(parameters);
        std::vector<const AVPacket*> fed;
        if (k > 0 && !parts[k - 1].list.empty()) fed.push_back(parts[k - 1].list.back());
        for (const AVPacket* p : part.list) fed.push_back(p);
        std::size_t next = 0;  // the packet whose frame comes out next, for a frame without a time
        auto take = [&] {
            for (;;) {
                const int rc = avcodec_receive_frame(decoder.codec, decoder.frame);
                if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
                check(rc, "the written sound could not be decoded");
                std::int64_t at = decoder.frame->pts;
                if (at == AV_NOPTS_VALUE) at = next < fed.size() ? fed[next]->pts : to;
                ++next;
                const auto n = static_cast<std::int64_t>(decoder.frame->nb_samples);
                const std::int64_t a = std::max(at, from), b = std::min({at + n, to, static_cast<std::int64_t>(total)});
                if (decoder.frame->format == AV_SAMPLE_FMT_FLTP && static_cast<std::size_t>(decoder.frame->ch_layout.nb_channels) == count)
                    for (std::size_t c = 0; c < count && a < b; ++c) {
                        const auto* plane = reinterpret_cast<const float*>(decoder.frame->extended_data[c]);
                        std::copy(plane + (a - at), plane + (b - at), heard[c].begin() + a);
                    }
                av_frame_unref(decoder.frame);
            }
        };
        for (const AVPacket* p : fed) {
            check(avcodec_send_packet(decoder.codec, p), "the written sound could not be decoded");
            take();
        }
        check(avcodec_send_packet(decoder.codec, nullptr), "the written sound could not be decoded");
        take();
    };
    inParts(parts.size(), run);
    return heard;
}

struct Output {
    AVFormatContext* format = nullptr;
    bool opened = false;
    ~Output() {
        if (!format) return;
        if (opened) avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

fs::path temporaryBeside(const fs::path& destination) {
    std::random_device seed;
    const auto tag = std::to_string(seed() % 1000000);
    return destination.parent_path() / ("." + destination.stem().string() + ".writing-" + tag + ".m4a");
}

void encode(const std::vector<std::vector<float>>& channels, int sampleRate, int bitRate, const fs::path& file,
            AACSearch search, int parts, std::vector<std::vector<float>>* heard) {
    Output w;
    check(avformat_alloc_output_context2(&w.format, nullptr, "ipod", file.c_str()), "no MPEG-4 audio writer");
    AVStream* stream = avformat_new_stream(w.format, nullptr);
    if (!stream) throw MediaWriteError("out of memory");
    const bool globalHeader = (w.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    std::vector<Packets> written = encodeParts(channels, sampleRate, bitRate, globalHeader, search, parts, stream->codecpar);
    if (heard) *heard = decodeParts(written, stream->codecpar, channels.front().size());
    const AVRational codecBase{1, sampleRate};
    stream->time_base = codecBase;
    check(avio_open(&w.format->pb, file.c_str(), AVIO_FLAG_WRITE), "the file could not be created");
    w.opened = true;
    check(avformat_write_header(w.format, nullptr), "the file could not be written");
    for (Packets& part : written)
        for (AVPacket* packet : part.list) {
            av_packet_rescale_ts(packet, codecBase, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(w.format, packet), "the file could not be written");
        }
    check(av_write_trailer(w.format), "the file could not be finished");
    check(avio_closep(&w.format->pb), "the file could not be closed");
    w.opened = false;
}

}  // namespace

void writeAACFile(const std::vector<std::vector<float>>& channels, int sampleRate, int bitRate,
                  const fs::path& destination, AACSearch search, int parts, std::vector<std::vector<float>>* heard) {
    if (channels.empty() || channels.front().empty() || sampleRate < 1 || bitRate < 1)
        throw std::invalid_argument("no sound to write");
    for (const auto& channel : channels)
        if (channel.size() != channels.front().size()) throw std::invalid_argument("channels of unequal length");
    const fs::path temporary = temporaryBeside(destination);
    try {
        encode(channels, sampleRate, bitRate, temporary, search, parts, heard);
        std::error_code ec;
        fs::rename(temporary, destination, ec);
        if (ec) throw MediaWriteError(ec.message());
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);  // only our own temporary file; the destination stays as it was
        throw;
    }
}

}  // namespace platform::media
