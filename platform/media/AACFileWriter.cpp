#include "platform/media/AACFileWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cstring>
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

struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool opened = false;

    ~Writer() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (opened) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    void check(int rc, const char* what) const {
        if (rc < 0) throw MediaWriteError(std::string(what) + " (" + errorText(rc) + ")");
    }

    void drain(AVFrame* input, AVStream* stream) {
        check(avcodec_send_frame(codec, input), "the encoder refused the sound");
        for (;;) {
            const int rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            check(rc, "the encoder failed");
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format, packet), "the file could not be written");
        }
    }
};

fs::path temporaryBeside(const fs::path& destination) {
    std::random_device seed;
    const auto tag = std::to_string(seed() % 1000000);
    return destination.parent_path() / ("." + destination.stem().string() + ".writing-" + tag + ".m4a");
}

void encode(const std::vector<std::vector<float>>& channels, int sampleRate, int bitRate, const fs::path& file,
            AACSearch search) {
    Writer w;
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac) throw MediaWriteError("this ffmpeg has no AAC encoder");
    w.check(avformat_alloc_output_context2(&w.format, nullptr, "ipod", file.c_str()), "no MPEG-4 audio writer");
    AVStream* stream = avformat_new_stream(w.format, nullptr);
    w.codec = avcodec_alloc_context3(aac);
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!stream || !w.codec || !w.frame || !w.packet) throw MediaWriteError("out of memory");
    const int count = static_cast<int>(channels.size());
    av_channel_layout_default(&w.codec->ch_layout, count);
    w.codec->sample_rate = sampleRate;
    w.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    w.codec->bit_rate = bitRate;
    w.codec->time_base = AVRational{1, sampleRate};
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "aac_coder", search == AACSearch::fast ? "fast" : "twoloop", 0);
    const int opened = avcodec_open2(w.codec, aac, &options);
    av_dict_free(&options);
    w.check(opened, "the AAC encoder could not start");
    w.check(avcodec_parameters_from_context(stream->codecpar, w.codec), "the AAC encoder could not start");
    stream->time_base = w.codec->time_base;
    w.check(avio_open(&w.format->pb, file.c_str(), AVIO_FLAG_WRITE), "the file could not be created");
    w.opened = true;
    w.check(avformat_write_header(w.format, nullptr), "the file could not be written");

    const int frameSize = w.codec->frame_size > 0 ? w.codec->frame_size : 1024;
    const std::size_t total = channels.front().size();
    w.frame->format = AV_SAMPLE_FMT_FLTP;
    w.frame->sample_rate = sampleRate;
    w.check(av_channel_layout_copy(&w.frame->ch_layout, &w.codec->ch_layout), "out of memory");
    w.frame->nb_samples = frameSize;
    w.check(av_frame_get_buffer(w.frame, 0), "out of memory");
    std::int64_t pts = 0;
    for (std::size_t at = 0; at < total;) {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(frameSize), total - at);
        w.check(av_frame_make_writable(w.frame), "out of memory");
        for (int c = 0; c < count; ++c) {
            auto* plane = reinterpret_cast<float*>(w.frame->extended_data[c]);
            std::memcpy(plane, channels[static_cast<std::size_t>(c)].data() + at, n * sizeof(float));
            std::fill(plane + n, plane + frameSize, 0.0f);
        }
        w.frame->nb_samples = static_cast<int>(n);
        w.frame->pts = pts;
        pts += static_cast<std::int64_t>(n);
        w.drain(w.frame, stream);
        at += n;
    }
    w.drain(nullptr, stream);
    w.check(av_write_trailer(w.format), "the file could not be finished");
    w.check(avio_closep(&w.format->pb), "the file could not be closed");
    w.opened = false;
}

}  // namespace

void writeAACFile(const std::vector<std::vector<float>>& channels, int sampleRate, int bitRate,
                  const fs::path& destination, AACSearch search) {
    if (channels.empty() || channels.front().empty() || sampleRate < 1 || bitRate < 1)
        throw std::invalid_argument("no sound to write");
    for (const auto& channel : channels)
        if (channel.size() != channels.front().size()) throw std::invalid_argument("channels of unequal length");
    const fs::path temporary = temporaryBeside(destination);
    try {
        encode(channels, sampleRate, bitRate, temporary, search);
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
