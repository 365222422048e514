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
#include <atomic>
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

// Packet indices [first, end) of one stream.
struct Stretch {
    std::size_t first = 0, end = 0;
};

// Runs body(k) for k in [0, count) on at most `workers` threads (this one among them).
void forEach(std::size_t count, std::size_t workers, const std::function<void(std::size_t)>& body) {
    std::atomic<std::size_t> next{0};
    inParts(std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(count, 1)), [&](std::size_t) {
        for (std::size_t k = next++; k < count; k = next++) body(k);
    });
}

// Writes into `heard` (one list a channel, `total` samples each) the sound of the stream's
// packets [first, end) as a player decodes the file. A frame decodes from its own packet and the
// one before, so the packet before the stretch is put in front and only the stretch's own
// samples are kept: stretches decode at once, and one decoded again after a splice comes out as
// the whole stream would.
void decodeStretch(const Packets& stream, const AVCodecParameters* parameters, std::size_t total, Stretch s,
                   std::vector<std::vector<float>>& heard) {
    if (s.first >= s.end) return;
    const auto count = heard.size();
    const std::int64_t from = s.first == 0 ? 0 : stream.list[s.first]->pts;
    const std::int64_t to = s.end < stream.list.size() ? stream.list[s.end]->pts : static_cast<std::int64_t>(total);
    Decoder decoder(parameters);
    std::vector<const AVPacket*> fed;
    if (s.first > 0) fed.push_back(stream.list[s.first - 1]);
    for (std::size_t i = s.first; i < s.end; ++i) fed.push_back(stream.list[i]);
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
}

// The whole stream decoded, in as many stretches at once as it was encoded in parts.
std::vector<std::vector<float>> decodeAll(const Packets& stream, const AVCodecParameters* parameters, std::size_t total,
                                          std::size_t parts) {
    const auto count = static_cast<std::size_t>(parameters->ch_layout.nb_channels);
    std::vector<std::vector<float>> heard(count);
    for (auto& channel : heard) channel.assign(total, 0.0f);
    parts = std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(stream.list.size(), 1));
    const std::size_t per = (stream.list.size() + parts - 1) / parts;
    inParts(parts, [&](std::size_t k) {
        decodeStretch(stream, parameters, total, {std::min(k * per, stream.list.size()), std::min((k + 1) * per, stream.list.size())},
                      heard);
    });
    return heard;
}

// The parts' packets as one stream, in order.
Packets joined(std::vector<Packets>&& parts) {
    Packets stream;
    for (Packets& part : parts) {
        stream.list.insert(stream.list.end(), part.list.begin(), part.list.end());
        part.list.clear();
    }
    return stream;
}

// Encodes again the stretches of `channels` that differ from `before` and splices their packets
// into `stream` in place of the old ones, then decodes again into `heard` every frame that hears
// them. A stretch's encoder starts `warmUp` frames early and reads `lookAhead` frames past it on
// the same sound, as the parts of the first encoding do, so its packets join the old ones as one
// encoder's would; the frames around it stay as they were.
void reencodeChanged(const std::vector<std::vector<float>>& channels, const std::vector<std::vector<float>>& before,
                     int sampleRate, int bitRate, bool globalHeader, AACSearch search, const AVCodecParameters* parameters,
                     Packets& stream, std::vector<std::vector<float>>& heard) {
    const std::size_t total = channels.front().size();
    const auto size = static_cast<std::size_t>(parameters->frame_size > 0 ? parameters->frame_size : 1024);
    const std::size_t blocks = (total + size - 1) / size;
    auto differs = [&](std::size_t block) {
        const std::size_t a = block * size, n = std::min(size, total - a);
        for (std::size_t c = 0; c < channels.size(); ++c)
            if (std::memcmp(channels[c].data() + a, before[c].data() + a, n * sizeof(float)) != 0) return true;
        return false;
    };
    // Input block j is heard by the packets of frames j - 1 and j (their windows overlap it), and
    // the window choice of a packet looks one frame on: a changed block renews the packets from
    // two frames before it to one after. Stretches closer than an encoder's own warm-up are one.
    struct Span {
        std::int64_t first, last;  // frame numbers of the packets renewed (pts / size)
    };
    std::vector<Span> spans;
    const auto gap = static_cast<std::int64_t>(warmUp + lookAhead);
    for (std::size_t j = 0; j < blocks; ++j) {
        if (!differs(j)) continue;
        const Span span{static_cast<std::int64_t>(j) - 2, static_cast<std::int64_t>(j) + 1};
        if (!spans.empty() && span.first <= spans.back().last + gap)
            spans.back().last = span.last;
        else
            spans.push_back(span);
    }
    if (spans.empty()) return;
    const auto frames = static_cast<std::int64_t>(blocks);
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
    const auto samples = [&](std::int64_t frame) { return frame * static_cast<std::int64_t>(size); };
    std::vector<Packets> renewed(spans.size());
    std::vector<std::pair<std::int64_t, std::int64_t>> kept(spans.size());  // pts kept: [from, to)
    forEach(spans.size(), std::min<std::size_t>(usableCores(), maxParts), [&](std::size_t k) {
        const Span s = spans[k];
        const std::int64_t start = std::max<std::int64_t>(0, s.first - static_cast<std::int64_t>(warmUp));
        const bool toEnd = s.last + 2 + static_cast<std::int64_t>(lookAhead) >= frames;
        const auto from = static_cast<std::size_t>(samples(start));
        const std::size_t to = toEnd ? total : static_cast<std::size_t>(samples(s.last + 2 + static_cast<std::int64_t>(lookAhead)));
        kept[k] = {start == 0 ? lowest : samples(s.first), toEnd ? never : samples(s.last + 1)};
        Encoder encoder(static_cast<int>(channels.size()), sampleRate, bitRate, globalHeader, search);
        renewed[k] = encoder.encode(channels, from, to, kept[k].first, kept[k].second);
    });
    // The old packets outside every renewed stretch, the new ones inside, in order; then the
    // frames that hear a renewed packet (its own and the next) are decoded again.
    Packets spliced;
    std::vector<Stretch> heardAgain;
    std::size_t old = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        for (; old < stream.list.size() && stream.list[old]->pts < kept[k].first; ++old) spliced.list.push_back(stream.list[old]);
        for (; old < stream.list.size() && stream.list[old]->pts < kept[k].second; ++old) av_packet_free(&stream.list[old]);
        const std::size_t first = spliced.list.size();
        spliced.list.insert(spliced.list.end(), renewed[k].list.begin(), renewed[k].list.end());
        renewed[k].list.clear();
        heardAgain.push_back({first, spliced.list.size() + 1});
    }
    for (; old < stream.list.size(); ++old) spliced.list.push_back(stream.list[old]);
    stream.list.clear();
    stream = std::move(spliced);
    for (Stretch& s : heardAgain) s.end = std::min(s.end, stream.list.size());
    forEach(heardAgain.size(), std::min<std::size_t>(usableCores(), maxParts),
            [&](std::size_t k) { decodeStretch(stream, parameters, total, heardAgain[k], heard); });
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

// Whether the MPEG-4 audio writer wants the encoder's setup in its header rather than in the
// stream: the encoder is told so before it starts, long before any file is opened.
bool writerWantsGlobalHeader() {
    const AVOutputFormat* format = av_guess_format("ipod", nullptr, nullptr);
    if (!format) throw MediaWriteError("no MPEG-4 audio writer");
    return (format->flags & AVFMT_GLOBALHEADER) != 0;
}

void checkInput(const std::vector<std::vector<float>>& channels, int sampleRate, int bitRate) {
    if (channels.empty() || channels.front().empty() || sampleRate < 1 || bitRate < 1)
        throw std::invalid_argument("no sound to write");
    for (const auto& channel : channels)
        if (channel.size() != channels.front().size()) throw std::invalid_argument("channels of unequal length");
}

}  // namespace

struct AACStream::Data {
    Packets packets;
    AVCodecParameters* parameters = nullptr;
    int sampleRate = 0;
    Data() : parameters(avcodec_parameters_alloc()) {
        if (!parameters) throw MediaWriteError("out of memory");
    }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data() { avcodec_parameters_free(&parameters); }
};

AACStream::AACStream() = default;
AACStream::AACStream(std::unique_ptr<Data> data) : data_(std::move(data)) {}
AACStream::~AACStream() = default;
AACStream::AACStream(AACStream&&) noexcept = default;
AACStream& AACStream::operator=(AACStream&&) noexcept = default;

namespace {

// `revised`, when given, is `channels` itself, which `revise` may change.
AACStream encodeStream(const std::vector<std::vector<float>>& channels, int sampleRate, int bitRate, AACSearch search,
                       int parts, std::vector<std::vector<float>>* heard, int rounds, const AACRevision* revise,
                       std::vector<std::vector<float>>* revised) {
    checkInput(channels, sampleRate, bitRate);
    AACStream out(std::make_unique<AACStream::Data>());
    AACStream::Data& d = *out.data();
    d.sampleRate = sampleRate;
    const bool globalHeader = writerWantsGlobalHeader();
    std::vector<Packets> encoded = encodeParts(channels, sampleRate, bitRate, globalHeader, search, parts, d.parameters);
    const std::size_t partsUsed = encoded.size();
    d.packets = joined(std::move(encoded));
    const std::size_t total = channels.front().size();
    if (heard || revise) {
        std::vector<std::vector<float>> sound = decodeAll(d.packets, d.parameters, total, partsUsed);
        for (int round = 0; revise && revised && round < rounds; ++round) {
            const std::vector<std::vector<float>> before = channels;
            if (!(*revise)(*revised, sound)) break;
            for (std::size_t c = 0; c < channels.size(); ++c)
                if (channels[c].size() != total) throw std::invalid_argument("a revision changed the length of the sound");
            reencodeChanged(channels, before, sampleRate, bitRate, globalHeader, search, d.parameters, d.packets, sound);
        }
        if (heard) *heard = std::move(sound);
    }
    return out;
}

void mux(const AACStream::Data& d, const fs::path& file) {
    Output w;
    check(avformat_alloc_output_context2(&w.format, nullptr, "ipod", file.c_str()), "no MPEG-4 audio writer");
    AVStream* stream = avformat_new_stream(w.format, nullptr);
    if (!stream) throw MediaWriteError("out of memory");
    check(avcodec_parameters_copy(stream->codecpar, d.parameters), "out of memory");
    const AVRational codecBase{1, d.sampleRate};
    stream->time_base = codecBase;
    check(avio_open(&w.format->pb, file.c_str(), AVIO_FLAG_WRITE), "the file could not be created");
    w.opened = true;
    check(avformat_write_header(w.format, nullptr), "the file could not be written");
    // The writer takes its packets over; each gets a new reference, so the stream can be written again.
    AVPacket* packet = av_packet_alloc();
    if (!packet) throw MediaWriteError("out of memory");
    struct Freed {
        AVPacket*& p;
        ~Freed() { av_packet_free(&p); }
    } freed{packet};
    for (const AVPacket* encoded : d.packets.list) {
        check(av_packet_ref(packet, encoded), "out of memory");
        av_packet_rescale_ts(packet, codecBase, stream->time_base);
        packet->stream_index = stream->index;
        check(av_interleaved_write_frame(w.format, packet), "the file could not be written");
    }
    check(av_write_trailer(w.format), "the file could not be finished");
    check(avio_closep(&w.format->pb), "the file could not be closed");
    w.opened = false;
}

void writeStream(const AACStream::Data& d, const fs::path& destination) {
    const fs::path temporary = temporaryBeside(destination);
    try {
        mux(d, temporary);
        std::error_code ec;
        fs::rename(temporary, destination, ec);
        if (ec) throw MediaWriteError(ec.message());
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);  // only our own temporary file; the destination stays as it was
        throw;
    }
}

}  // namespace

void writeAACFile(const std::vector<std::vector<float>>& channels, int sampleRate, int bitRate,
                  const fs::path& destination, AACSearch search, int parts, std::vector<std::vector<float>>* heard) {
    writeAACFile(encodeStream(channels, sampleRate, bitRate, search, parts, heard, 0, nullptr, nullptr), destination);
}

void writeAACFile(std::vector<std::vector<float>>& channels, int sampleRate, int bitRate, const fs::path& destination,
                  AACSearch search, int rounds, const AACRevision& revise) {
    writeAACFile(encodeAAC(channels, sampleRate, bitRate, search, rounds, revise), destination);
}

AACStream encodeAAC(std::vector<std::vector<float>>& channels, int sampleRate, int bitRate, AACSearch search, int rounds,
                    const AACRevision& revise, int parts) {
    return encodeStream(channels, sampleRate, bitRate, search, parts, nullptr, rounds, &revise, &channels);
}

void writeAACFile(const AACStream& stream, const fs::path& destination) {
    if (!stream.data()) throw std::invalid_argument("no sound to write");
    writeStream(*stream.data(), destination);
}

}  // namespace platform::media
