#include "platform/media/LibavInput.h"

#include "platform/media/HttpsMediaSource.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/RegularFile.h"
#include "platform/text/Elided.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace platform::media::libav {

std::string errorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Every file a demuxer opens, the named one and those it names (a playlist's segments, a
// concat list's entries), is a regular file first: a playlist named like a movie whose segment
// is a pipe would otherwise leave the reading thread in open() for ever, and the quit with it.
int openRegularOnly(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
    std::string_view path(url);
    if (path.starts_with("file:")) path.remove_prefix(5);
    if (platform::RegularFile::problem(std::filesystem::path(path))) return AVERROR(EACCES);
    AVDictionary* own = nullptr;
    if (!options) options = &own;
    av_dict_set(options, "protocol_whitelist", s->protocol_whitelist ? s->protocol_whitelist : "file", 0);
    const int rc = avio_open2(pb, url, flags, &s->interrupt_callback, options);
    av_dict_free(&own);
    return rc;
}

Input openFile(const std::filesystem::path& path) {
    // libav's open() of a pipe waits for a writer, for ever.
    if (auto why = platform::RegularFile::problem(path))
        throw MediaReadError("Cannot open " + path.filename().string() + ": " + *why);
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) throw MediaReadError("Cannot open " + path.filename().string() + ": out of memory");
    ctx->io_open = openRegularOnly;
    std::string url = "file:" + path.string();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int rc = avformat_open_input(&ctx, url.c_str(), nullptr, &options);  // frees ctx on failure
    av_dict_free(&options);
    if (rc < 0) throw MediaReadError("Cannot open " + path.filename().string() + ": " + errorText(rc));
    return Input(ctx);
}

namespace {

int askInterrupted(void* opaque) {
    const auto* interrupted = static_cast<const std::function<bool()>*>(opaque);
    return *interrupted && (*interrupted)() ? 1 : 0;
}

std::string shownURL(const std::string& url) { return "\u201C" + text::middleElided(url, 120) + "\u201D"; }

}  // namespace

bool isHttpsURL(const std::string& url) {
    if (url.size() > HttpsMediaSource::kMaxURLBytes || url.size() <= 8 || url.compare(0, 8, "https://") != 0) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

Input openHttps(const HttpsMediaSource& source, const std::function<bool()>* interrupted) {
    if (!isHttpsURL(source.url))
        throw MediaReadError("Only https:// addresses are streamed, not " + shownURL(source.url) + ".");
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) throw MediaReadError("Out of memory opening " + shownURL(source.url) + ".");
    if (interrupted) ctx->interrupt_callback = AVIOInterruptCB{&askInterrupted, const_cast<std::function<bool()>*>(interrupted)};
    const std::string timeout = std::to_string(std::max<long long>(1, source.ioTimeout.count()) * 1000);
    AVDictionary* options = nullptr;
    // The TLS layer opens tcp below it; plain http is never in the list.
    av_dict_set(&options, "protocol_whitelist", "https,tls,tcp", 0);
    av_dict_set(&options, "tls_verify", "1", 0);
    if (source.caFile) av_dict_set(&options, "ca_file", source.caFile->c_str(), 0);
    av_dict_set(&options, "rw_timeout", timeout.c_str(), 0);
    av_dict_set(&options, "user_agent", source.userAgent.c_str(), 0);
    av_dict_set(&options, "icy", "0", 0);
    int rc = avformat_open_input(&ctx, source.url.c_str(), nullptr, &options);  // frees ctx on failure
    av_dict_free(&options);
    if (rc < 0) {
        std::string why = errorText(rc);
        if (rc == AVERROR(EIO)) why = "the connection failed or its certificate was refused (" + why + ")";
        if (rc == AVERROR_EXIT) why = "stopped";
        throw MediaReadError("Cannot open " + shownURL(source.url) + ": " + why);
    }
    Input input(ctx);
    // A redirect is followed by libav's reader itself, over tcp when it leads to http://: such
    // an answer is never decoded.
    uint8_t* location = nullptr;
    if (ctx->pb && av_opt_get(ctx->pb, "location", AV_OPT_SEARCH_CHILDREN, &location) >= 0 && location) {
        const bool secure = isHttpsURL(reinterpret_cast<const char*>(location));
        av_free(location);
        if (!secure) throw MediaReadError("Cannot open " + shownURL(source.url) + ": it was redirected away from https://.");
    }
    return input;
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
    return openStream(openFile(path), path.filename().string(), type, threads);
}

OpenedStream openStream(Input input, const std::string& name, AVMediaType type, int threads) {
    OpenedStream s;
    s.input = std::move(input);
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

int64_t clockOrigin(const AVFormatContext* input, const AVStream* st) {
    if (input->start_time != AV_NOPTS_VALUE) return av_rescale_q(input->start_time, AV_TIME_BASE_Q, st->time_base);
    return st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
}

double secondsOf(const AVFormatContext* input, const AVStream* st, int64_t ts) {
    return static_cast<double>(ts - clockOrigin(input, st)) * av_q2d(st->time_base);
}

int64_t timestampOf(const AVFormatContext* input, const AVStream* st, double seconds) {
    return clockOrigin(input, st) + static_cast<int64_t>(std::floor(seconds / av_q2d(st->time_base)));
}

double startOf(const AVFormatContext* input, const AVStream* st) {
    if (st->start_time == AV_NOPTS_VALUE) return 0;
    return std::max(0.0, secondsOf(input, st, st->start_time));
}

double endOf(const AVFormatContext* input, const AVStream* st) {
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        return startOf(input, st) + static_cast<double>(st->duration) * av_q2d(st->time_base);
    // The file's duration counts from its start, which is the clock's zero.
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0) return static_cast<double>(input->duration) / AV_TIME_BASE;
    return 0;
}

}  // namespace platform::media::libav
