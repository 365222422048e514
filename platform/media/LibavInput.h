#pragma once
// Opening a media file with libavformat, shared by the readers of this folder. Private to
// platform/media: it includes libav's headers.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform::media {
struct HttpsMediaSource;
}

namespace platform::media::libav {

struct InputCloser {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

struct CodecCloser {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

std::string errorText(int code);

// Opens a plain file only: the "file:" protocol keeps names like "concat:x" literal, and a pipe,
// a device or a file of /proc is refused before libav opens it. Throws MediaReadError naming
// the file.
Input openFile(const std::filesystem::path& path);

// Opens `source` with libav's HTTPS reader: the certificate is verified, and an answer that a
// redirect fetched over plain http is refused (libav has then already asked for it). `interrupted` is asked while
// libav waits and must outlive the input. Throws MediaReadError quoting the address elided.
Input openHttps(const HttpsMediaSource& source, const std::function<bool()>* interrupted);

// True for an https:// address of at most HttpsMediaSource::kMaxURLBytes without spaces or
// control characters (which would end up in the request line).
bool isHttpsURL(const std::string& url);

bool isStillPictureFormat(const AVInputFormat* format);

bool isVideoTrack(const AVStream* st);

// Opens `path`, reads its stream facts and the first stream of `type` (cover pictures are not
// video), and a decoder for it with libav's own threading. Throws MediaReadError.
struct OpenedStream {
    Input input;
    int index = -1;
    Codec codec;
};
OpenedStream openStream(const std::filesystem::path& path, AVMediaType type, int threads);
// The same on an input already open; `name` names it in errors.
OpenedStream openStream(Input input, const std::string& name, AVMediaType type, int threads);

// The file's clock, on which every reader places a track's samples and frames: seconds from
// the file's start (its earliest track's start), as ffmpeg counts them, so that a sound or a
// picture that starts late keeps its place beside the other tracks.
// `clockOrigin` is that start in the stream's own time base.
int64_t clockOrigin(const AVFormatContext* input, const AVStream* st);
// Seconds of the file's clock of a time stamp of `st`, and back (the last time stamp at or
// before `seconds`).
double secondsOf(const AVFormatContext* input, const AVStream* st, int64_t ts);
int64_t timestampOf(const AVFormatContext* input, const AVStream* st, double seconds);
// Where the track's first sample or frame lies on the file's clock (0 when the file states no
// start), and where the track ends: its start plus its duration, else the file's end; 0 when
// neither is stated.
double startOf(const AVFormatContext* input, const AVStream* st);
double endOf(const AVFormatContext* input, const AVStream* st);

}  // namespace platform::media::libav
