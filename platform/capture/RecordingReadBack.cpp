#include "platform/capture/RecordingReadBack.h"

#include "platform/system/RegularFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace platform::capture {

namespace {

struct InputCloser {
    AVFormatContext* context = nullptr;
    ~InputCloser() { avformat_close_input(&context); }
};

struct PacketFree {
    AVPacket* packet = av_packet_alloc();
    ~PacketFree() { av_packet_free(&packet); }
};

}  // namespace

std::optional<double> readVideoTrackEndSeconds(const std::filesystem::path& movie) {
    if (platform::RegularFile::problem(movie)) return std::nullopt;  // open() of a pipe would wait for ever
    InputCloser input;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + movie.string();
    const int rc = avformat_open_input(&input.context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) return std::nullopt;
    int index = -1;
    for (unsigned i = 0; i < input.context->nb_streams; ++i) {
        AVStream* st = input.context->streams[i];
        const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
        if (index < 0 && video) {
            index = static_cast<int>(i);
        } else {
            st->discard = AVDISCARD_ALL;
        }
    }
    if (index < 0) return std::nullopt;
    AVStream* st = input.context->streams[index];

    // A fragmented movie states no track length in its header: the demuxer learns the end of
    // the track from the fragments it reads. Reading starts at the last keyframe, so a long
    // recording is not read through.
    av_seek_frame(input.context, index, std::numeric_limits<int64_t>::max() / 2, AVSEEK_FLAG_BACKWARD);
    PacketFree packet;
    if (!packet.packet) return std::nullopt;
    std::optional<int64_t> end;
    while (av_read_frame(input.context, packet.packet) >= 0) {
        // The last packet's duration as the demuxer reports it is not always the one stored, so
        // packets only stand in for a track without a known length.
        if (packet.packet->stream_index == index && packet.packet->pts != AV_NOPTS_VALUE) {
            const int64_t e = packet.packet->pts + std::max<int64_t>(0, packet.packet->duration);
            if (!end || e > *end) end = e;
        }
        av_packet_unref(packet.packet);
    }
    // The track's length counts from time zero, where the recording's tracks begin (the start
    // time the demuxer gives after the seek is that of the first packet read).
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) end = st->duration;
    if (!end) return std::nullopt;
    const double seconds = static_cast<double>(*end) * av_q2d(st->time_base);
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

}  // namespace platform::capture
