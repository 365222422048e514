#include "platform/media/LibavInput.h"

#include "platform/media/MediaAsset.h"
#include "platform/system/RegularFile.h"

#include <pthread.h>

#include <string_view>

namespace platform::media::libav {

std::string errorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

Input openFile(const std::filesystem::path& path) {
    // libav's open() of a pipe waits for a writer, for ever.
    if (auto why = platform::RegularFile::problem(path))
        throw MediaReadError("Cannot open " + path.filename().string() + ": " + *why);
    AVFormatContext* ctx = nullptr;
    std::string url = "file:" + path.string();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int rc = avformat_open_input(&ctx, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) throw MediaReadError("Cannot open " + path.filename().string() + ": " + errorText(rc));
    return Input(ctx);
}

bool isStillPictureFormat(const AVInputFormat* format) {
    std::string_view name = format && format->name ? format->name : "";
    return name == "image2" || name == "image2pipe" ||
           (name.size() > 5 && name.substr(name.size() - 5) == "_pipe");
}

bool isVideoTrack(const AVStream* st) {
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

OpenedStream openStream(const std::filesystem::path& path, AVMediaType type, int threads) {
    OpenedStream s;
    s.input = openFile(path);
    const std::string name = path.filename().string();
    int rc = avformat_find_stream_info(s.input.get(), nullptr);
    if (rc < 0) throw MediaReadError("Cannot read " + name + ": " + errorText(rc));
    for (unsigned i = 0; i < s.input->nb_streams; ++i) {
        const AVStream* st = s.input->streams[i];
        bool wanted = type == AVMEDIA_TYPE_VIDEO ? isVideoTrack(st) : st->codecpar->codec_type == type;
        if (s.index < 0 && wanted) {
            s.index = static_cast<int>(i);
        } else {
            s.input->streams[i]->discard = AVDISCARD_ALL;  // skip other tracks' data
        }
    }
    const char* kind = type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
    if (s.index < 0) throw MediaReadError(name + " has no " + kind + " track.");
    const AVStream* st = s.input->streams[s.index];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) throw MediaReadError("No decoder for the " + std::string(kind) + " of " + name + ".");
    s.codec.reset(avcodec_alloc_context3(decoder));
    if (!s.codec) throw MediaReadError("Out of memory opening " + name + ".");
    rc = avcodec_parameters_to_context(s.codec.get(), st->codecpar);
    if (rc < 0) throw MediaReadError("Cannot decode " + name + ": " + errorText(rc));
    s.codec->pkt_timebase = st->time_base;
    s.codec->thread_count = threads;
    s.codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // The decoder's own threads start here and take the name the opening thread has then: they
    // are named for decoding, so that a profile or the stall log tells decoding apart from the
    // work of the thread that opened the file.
    char opener[16] = {};
    const bool named = pthread_getname_np(pthread_self(), opener, sizeof opener) == 0;
    pthread_setname_np(pthread_self(), type == AVMEDIA_TYPE_VIDEO ? "VideoDecode" : "AudioDecode");
    rc = avcodec_open2(s.codec.get(), decoder, nullptr);
    if (named) pthread_setname_np(pthread_self(), opener);
    if (rc < 0) throw MediaReadError("Cannot decode " + name + ": " + errorText(rc));
    return s;
}

double secondsOf(const AVStream* st, int64_t ts) {
    const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    return static_cast<double>(ts - start) * av_q2d(st->time_base);
}

double durationOf(const AVFormatContext* input, const AVStream* st) {
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) return static_cast<double>(st->duration) * av_q2d(st->time_base);
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0) return static_cast<double>(input->duration) / AV_TIME_BASE;
    return 0;
}

}  // namespace platform::media::libav
