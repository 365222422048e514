/*
 * Turns what libavformat knows of a file into plain track facts and sample times, so callers never
 * hold a libav object. loadAsset opens the input, probes the streams only where the header falls
 * short, then walks them once and sorts them into video and audio facts. readVideoSampleTimings
 * opens the file again on its own and reads compressed packets up to the end of the window. The
 * two share no state; on an unreadable file one throws and the other returns nothing.
 */
#include "platform/media/MediaAsset.h"

#include "platform/media/LibavInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/display.h>
}

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace platform::media {
namespace {

using libav::errorText;
using libav::Input;
using libav::isStillPictureFormat;
using libav::isVideoTrack;
using libav::openFile;

// Checks the four bytes from the low one up for 0x20 to 0x7E: the space in "aac " passes, while a
// numeric tag such as 1 fails at its first byte.
bool isPrintableTag(std::uint32_t tag) {
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>((tag >> (8 * i)) & 0xFF);
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Takes exactly four characters and the terminator, so a literal of another length does not
// compile. The first character lands in the high byte: "avc1" gives 0x61766331.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// The media subtype a movie framework reports: the container's sample tag when it has one,
// else the conventional code of the codec.
std::optional<std::uint32_t> mediaSubtype(const AVCodecParameters* par) {
    if (par->codec_tag != 0 && isPrintableTag(par->codec_tag)) {
        // libav keeps tags little-endian ("avc1" is 'a' in the low byte).
        std::uint32_t t = par->codec_tag;
        return ((t & 0xFF) << 24) | (((t >> 8) & 0xFF) << 16) | (((t >> 16) & 0xFF) << 8) | (t >> 24);
    }
    switch (par->codec_id) {
        case AV_CODEC_ID_H264: return fourcc("avc1");
        case AV_CODEC_ID_HEVC: return fourcc("hvc1");
        case AV_CODEC_ID_MPEG4: return fourcc("mp4v");
        case AV_CODEC_ID_PRORES: return fourcc("apcn");
        case AV_CODEC_ID_MJPEG: return fourcc("jpeg");
        case AV_CODEC_ID_AV1: return fourcc("av01");
        case AV_CODEC_ID_VP9: return fourcc("vp09");
        case AV_CODEC_ID_VP8: return fourcc("vp08");
        case AV_CODEC_ID_AAC: return fourcc("aac ");
        case AV_CODEC_ID_MP3: return fourcc(".mp3");
        case AV_CODEC_ID_AC3: return fourcc("ac-3");
        case AV_CODEC_ID_EAC3: return fourcc("ec-3");
        case AV_CODEC_ID_ALAC: return fourcc("alac");
        case AV_CODEC_ID_FLAC: return fourcc("flac");
        case AV_CODEC_ID_OPUS: return fourcc("opus");
        default: break;
    }
    // Relies on libav numbering its PCM codecs in one run from the first audio id up to, but not
    // including, the first ADPCM id.
    if (par->codec_id >= AV_CODEC_ID_FIRST_AUDIO && par->codec_id < AV_CODEC_ID_ADPCM_IMA_QT) {
        return fourcc("lpcm");  // the PCM family
    }
    return std::nullopt;
}

// An unknown rate, such as 0/1 or 0/0, becomes 0, which the callers test for; 30000/1001 gives
// about 29.97.
double rateOf(AVRational r) { return r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0; }

// Whether the container's header already states what the facts need of every track, so that
// no frame has to be decoded to learn it.
bool headerStatesEverything(const AVFormatContext* input) {
    if (input->nb_streams == 0 || input->duration == AV_NOPTS_VALUE) return false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* par = input->streams[i]->codecpar;
        if (par->codec_id == AV_CODEC_ID_NONE) return false;
        // A cover picture needs a size but no frame rate, since it is a single image; without the
        // exemption, cover art that states no rate would force the costly probe.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO &&
            (par->width <= 0 || par->height <= 0 ||
             (!(input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
              rateOf(input->streams[i]->avg_frame_rate) <= 0)))
            return false;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0))
            return false;
    }
    return true;
}

}  // namespace

AssetFacts loadAsset(const std::filesystem::path& path) {
    Input input = openFile(path);
    if (isStillPictureFormat(input->iformat)) {
        throw MediaReadError(path.filename().string() + " is a still picture, not a movie.");
    }
    // Decoding the first frames of every track (what a stream-info read does) is most of the cost
    // of opening a file, and a project opens every file it uses: it is skipped where the header
    // already says everything asked of it.
    if (!headerStatesEverything(input.get())) {
        int rc = avformat_find_stream_info(input.get(), nullptr);
        if (rc < 0) throw MediaReadError("Cannot read " + path.filename().string() + ": " + errorText(rc));
    }

    AssetFacts facts;
    facts.duration = input->duration == AV_NOPTS_VALUE ? std::nan("")
                                                       : static_cast<double>(input->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (isVideoTrack(st)) {
            VideoTrackFacts v;
            v.naturalWidth = par->width;
            v.naturalHeight = par->height;
            size_t size = 0;
            const uint8_t* side = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
            // The matrix is nine 32-bit integers in rows of three; with shorter or no side data
            // the identity defaults stay. The four entries used are 16.16 fixed point, so a
            // quarter turn stored as 0, 65536, -65536, 0 gives a = 0, b = 1, c = -1, d = 0.
            if (side && size >= 9 * sizeof(int32_t)) {
                int32_t m[9];
                std::memcpy(m, side, sizeof m);
                v.a = m[0] / 65536.0;
                v.b = m[1] / 65536.0;
                v.c = m[3] / 65536.0;
                v.d = m[4] / 65536.0;
            }
            double avg = rateOf(st->avg_frame_rate);
            v.nominalFrameRate = avg > 0 ? avg : rateOf(st->r_frame_rate);
            // Stream times count in the track's own time base, unlike the file's duration: 1500
            // ticks of 1/600 s are 2.5 s.
            v.duration = st->duration == AV_NOPTS_VALUE || st->time_base.den <= 0
                             ? std::nan("")
                             : static_cast<double>(st->duration) * av_q2d(st->time_base);
            v.mediaSubtype = mediaSubtype(par);
            v.start = std::nan("");
            // Measures the track's start from the file's own start: a track at 1.5 s in a file
            // starting at 1.0 s gives 0.5. The two values have different units, so both become
            // seconds before the subtraction.
            if (st->start_time != AV_NOPTS_VALUE && st->time_base.den > 0) {
                const double first = input->start_time == AV_NOPTS_VALUE
                                         ? 0
                                         : static_cast<double>(input->start_time) / AV_TIME_BASE;
                v.start = std::max(static_cast<double>(st->start_time) * av_q2d(st->time_base) - first, 0.0);
            }
            facts.videoTracks.push_back(v);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            facts.audioTracks.push_back({mediaSubtype(par)});
        }
    }
    return facts;
}

std::optional<std::vector<SampleTiming>> readVideoSampleTimings(const std::filesystem::path& path,
                                                                 double windowSeconds) {
    Input input;
    try {
        input = openFile(path);
    } catch (const MediaReadError&) {
        return std::nullopt;
    }
    if (isStillPictureFormat(input->iformat)) return std::nullopt;
    int index = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        // Once a track is chosen, later video tracks fail the index test and are discarded like
        // the audio.
        if (index < 0 && isVideoTrack(input->streams[i])) {
            index = static_cast<int>(i);
        } else {
            input->streams[i]->discard = AVDISCARD_ALL;  // skip other tracks' data
        }
    }
    if (index < 0) return std::nullopt;
    const AVStream* st = input->streams[index];
    const double tb = av_q2d(st->time_base);
    const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;

    std::vector<SampleTiming> out;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return std::nullopt;
    while (av_read_frame(input.get(), pkt) >= 0) {
        // Packets flagged for discard may be needed for decoding but are not meant to be shown, so
        // they yield no sample.
        if (pkt->stream_index == index && !(pkt->flags & AV_PKT_FLAG_DISCARD)) {
            int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            int64_t dts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pts;
            // Samples come in decode order and none is presented before it is decoded, so a
            // decode time past the window ends the scan.
            if (dts != AV_NOPTS_VALUE && (dts - start) * tb >= windowSeconds) {
                av_packet_unref(pkt);
                break;
            }
            if (pts != AV_NOPTS_VALUE) {
                double t = (pts - start) * tb;
                // With reordered frames a sample can be decoded inside the window yet presented
                // after it; it is dropped here while the scan goes on.
                if (t >= 0 && t < windowSeconds) out.push_back({t, (pkt->flags & AV_PKT_FLAG_KEY) != 0});
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return out;
}

}  // namespace platform::media
