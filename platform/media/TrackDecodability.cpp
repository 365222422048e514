#include "platform/media/TrackDecodability.h"

#include "platform/media/LibavInput.h"
#include "platform/media/MediaAsset.h"

namespace platform::media {

std::optional<bool> firstVideoTrackDecodable(const std::filesystem::path& path) {
    try {
        libav::Input input = libav::openFile(path);
        if (avformat_find_stream_info(input.get(), nullptr) < 0) return std::nullopt;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream* st = input->streams[i];
            if (!libav::isVideoTrack(st)) continue;
            return avcodec_find_decoder(st->codecpar->codec_id) != nullptr;
        }
    } catch (const MediaReadError&) {
    }
    return std::nullopt;
}

namespace {

// Packets read before a track that gave nothing counts as undecodable: a picture or a sound
// comes within the first few in any file the editor can play.
constexpr int kDecodabilityMostPackets = 1024;

// One track under test: its decoder, when this build has one that opens, and the verdict.
struct DecodabilityTrial {
    int index = -1;
    libav::Codec codec;
    bool decided = false;
    bool decodes = false;

    void open(const AVStream* st) {
        index = st->index;
        const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
        if (decoder) codec.reset(avcodec_alloc_context3(decoder));
        if (!codec || avcodec_parameters_to_context(codec.get(), st->codecpar) < 0) {
            codec.reset();
            decided = true;
            return;
        }
        codec->pkt_timebase = st->time_base;
        codec->thread_count = 1;  // one picture is wanted, and at once, not after a pipeline fills
        if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
            codec.reset();
            decided = true;
        }
    }

    // Hands a packet over (none: the end) and takes what came out. A damaged packet is passed
    // over, as a player does; only the end without a frame is a verdict of "no".
    void feed(const AVPacket* packet, AVFrame* frame) {
        if (decided) return;
        (void)avcodec_send_packet(codec.get(), packet);
        const int rc = avcodec_receive_frame(codec.get(), frame);
        if (rc == 0) {
            decided = decodes = true;
            av_frame_unref(frame);
        } else if (rc == AVERROR_EOF || !packet) {
            decided = true;
        }
    }
};

}  // namespace

MovieDecodability judgeMovieDecodability(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    libav::Input input = libav::openFile(path);
    if (libav::isStillPictureFormat(input->iformat)) throw MediaReadError(name + " is a still picture, not a movie.");
    const int rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0) throw MediaReadError("Cannot read " + name + ": " + libav::errorText(rc));

    MovieDecodability verdict;
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        verdict.duration = static_cast<double>(input->duration) / AV_TIME_BASE;
    DecodabilityTrial video, audio;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* st = input->streams[i];
        if (video.index < 0 && libav::isVideoTrack(st)) {
            video.open(st);
        } else if (audio.index < 0 && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audio.open(st);
        } else {
            st->discard = AVDISCARD_ALL;
        }
    }
    verdict.hasVideoTrack = video.index >= 0;
    verdict.hasAudioTrack = audio.index >= 0;
    if (!verdict.hasVideoTrack) video.decided = true;
    if (!verdict.hasAudioTrack) audio.decided = true;

    libav::Packet packet(av_packet_alloc());
    libav::Frame frame(av_frame_alloc());
    if (!packet || !frame) throw MediaReadError("Out of memory reading " + name + ".");
    for (int read = 0; read < kDecodabilityMostPackets && !(video.decided && audio.decided); ++read) {
        if (av_read_frame(input.get(), packet.get()) < 0) break;
        if (packet->stream_index == video.index) video.feed(packet.get(), frame.get());
        else if (packet->stream_index == audio.index) audio.feed(packet.get(), frame.get());
        av_packet_unref(packet.get());
    }
    // What the decoders still hold comes out at the end.
    if (!video.decided) video.feed(nullptr, frame.get());
    if (!audio.decided) audio.feed(nullptr, frame.get());
    verdict.videoDecodes = video.decodes;
    verdict.audioDecodes = audio.decodes;
    return verdict;
}

}  // namespace platform::media
