// FFmpeg's functions as this tree calls them, forwarded to the libraries opened on first use.
#include "platform/media/SharedLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Turns its argument into a string literal exactly as spelled, because # stops a macro argument
// from being expanded first. Given a version macro directly it would yield that macro's name in
// quotes, so the sonames go through ORVIK_STR instead.
#define ORVIK_STR2(x) #x
// The extra step expands the argument before ORVIK_STR2 quotes it. If LIBAVUTIL_VERSION_MAJOR were
// defined as 7, ORVIK_STR would pass 7 on and give "7", which the compiler joins to the literal
// before it as "libavutil.so.7". This works only while the version macros expand to plain numbers:
// an expression would be quoted as text, not computed.
#define ORVIK_STR(x) ORVIK_STR2(x)

// Positions in the list of sonames that libav() opens: avutil is 0 and avformat is 4, so a change
// of order here needs the same change there, and a new library needs an entry in both at the same
// place. The enum is unscoped so that the rows below can write the bare names, and its values
// convert to an index without a cast. libavutil leads because the other four depend on it, and
// avcodec stands before avformat, which depends on it.
enum Lib : std::size_t { avutil, swresample, swscale, avcodec, avformat };

// The five are opened together, once per process (a static's initialisation is thread-safe), by
// the sonames the headers were built against: another major version would not match them.
// Never destroyed: a thread may still make a first call while the process exits.
const platform::media::SharedLibraries& libav() {
    // Only the pointer is static and the object lives on the heap, so no destructor is registered
    // to run at exit. If the constructor throws, the static counts as uninitialised and the next
    // call tries again. Each line below is two adjacent literals that merge into one string; a
    // comma lost between two lines would merge those sonames as well and move every later library
    // off its enum value.
    static const auto* libraries = new platform::media::SharedLibraries({
        "libavutil.so." ORVIK_STR(LIBAVUTIL_VERSION_MAJOR),
        "libswresample.so." ORVIK_STR(LIBSWRESAMPLE_VERSION_MAJOR),
        "libswscale.so." ORVIK_STR(LIBSWSCALE_VERSION_MAJOR),
        "libavcodec.so." ORVIK_STR(LIBAVCODEC_VERSION_MAJOR),
        "libavformat.so." ORVIK_STR(LIBAVFORMAT_VERSION_MAJOR),
    });
    // The reference stays valid for the rest of the process, whichever thread asked for it first.
    return *libraries;
}

}  // namespace

// Hands over the name of the accessor, libav, and not the result of calling it. The parameter list
// and the argument list each come in their own parentheses, which keep their commas from splitting
// the macro's arguments; both must name the same parameters in the same order, and a function
// without parameters is written (void), ().
#define ORVIK_LIBAV(lib, ret, name, params, args) ORVIK_FORWARD(libav, lib, ret, name, params, args)
// Takes no return type, so it suits only functions that return void. Being void is not what
// decides the choice, though: av_channel_layout_default returns void and uses the plain form,
// since it fills in a layout, while the rows here free, close or reset something that already
// exists.
#define ORVIK_LIBAV_RELEASE(lib, name, params, args) ORVIK_FORWARD_RELEASE(libav, lib, name, params, args)

extern "C" {

// Each row names the library that exports the function, which the prefix does not always tell:
// av_packet_alloc belongs to avcodec and av_read_frame to avformat, though both start with av_
// like the functions of avutil. The parameter types repeat those of the included headers, and C
// linkage leaves no room for an overload with other types. Array parameters such as matrix[9] are
// plain pointers, so passing the bare name on is enough.
ORVIK_LIBAV(avutil, int, av_channel_layout_check, (const AVChannelLayout* layout), (layout))
ORVIK_LIBAV(avutil, int, av_channel_layout_compare, (const AVChannelLayout* chl, const AVChannelLayout* chl1), (chl, chl1))
ORVIK_LIBAV(avutil, int, av_channel_layout_copy, (AVChannelLayout* dst, const AVChannelLayout* src), (dst, src))
ORVIK_LIBAV(avutil, void, av_channel_layout_default, (AVChannelLayout* layout, int channels), (layout, channels))
ORVIK_LIBAV_RELEASE(avutil, av_channel_layout_uninit, (AVChannelLayout* layout), (layout))
ORVIK_LIBAV_RELEASE(avutil, av_dict_free, (AVDictionary** m), (m))
ORVIK_LIBAV(avutil, int, av_dict_set, (AVDictionary** pm, const char* key, const char* value, int flags), (pm, key, value, flags))
ORVIK_LIBAV(avutil, double, av_display_rotation_get, (const int32_t matrix[9]), (matrix))
ORVIK_LIBAV(avutil, AVFrame*, av_frame_alloc, (void), ())
ORVIK_LIBAV_RELEASE(avutil, av_frame_free, (AVFrame** frame), (frame))
ORVIK_LIBAV(avutil, AVFrameSideData*, av_frame_get_side_data, (const AVFrame* frame, enum AVFrameSideDataType type), (frame, type))
ORVIK_LIBAV_RELEASE(avutil, av_frame_unref, (AVFrame* frame), (frame))
ORVIK_LIBAV(avutil, int, av_get_bytes_per_sample, (enum AVSampleFormat format), (format))
ORVIK_LIBAV(avutil, int, av_opt_set_double, (void* obj, const char* name, double val, int flags), (obj, name, val, flags))
ORVIK_LIBAV(avutil, const AVPixFmtDescriptor*, av_pix_fmt_desc_get, (enum AVPixelFormat format), (format))
ORVIK_LIBAV(avutil, int, av_sample_fmt_is_planar, (enum AVSampleFormat format), (format))
ORVIK_LIBAV(avutil, int, av_strerror, (int errnum, char* errbuf, size_t size), (errnum, errbuf, size))

ORVIK_LIBAV(avcodec, AVPacket*, av_packet_alloc, (void), ())
ORVIK_LIBAV_RELEASE(avcodec, av_packet_free, (AVPacket** pkt), (pkt))
ORVIK_LIBAV_RELEASE(avcodec, av_packet_unref, (AVPacket* pkt), (pkt))
ORVIK_LIBAV(avcodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
ORVIK_LIBAV(avcodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
ORVIK_LIBAV_RELEASE(avcodec, avcodec_flush_buffers, (AVCodecContext* ctx), (ctx))
ORVIK_LIBAV_RELEASE(avcodec, avcodec_free_context, (AVCodecContext** ctx), (ctx))
ORVIK_LIBAV(avcodec, int, avcodec_open2, (AVCodecContext* ctx, const AVCodec* codec, AVDictionary** options), (ctx, codec, options))
ORVIK_LIBAV(avcodec, int, avcodec_parameters_to_context, (AVCodecContext* ctx, const AVCodecParameters* par), (ctx, par))
ORVIK_LIBAV(avcodec, int, avcodec_receive_frame, (AVCodecContext* ctx, AVFrame* frame), (ctx, frame))
ORVIK_LIBAV(avcodec, int, avcodec_send_packet, (AVCodecContext* ctx, const AVPacket* pkt), (ctx, pkt))

ORVIK_LIBAV(avformat, AVRational, av_guess_sample_aspect_ratio, (AVFormatContext* format, AVStream* stream, AVFrame* frame), (format, stream, frame))
ORVIK_LIBAV(avformat, int, av_read_frame, (AVFormatContext* s, AVPacket* pkt), (s, pkt))
ORVIK_LIBAV(avformat, int, av_seek_frame, (AVFormatContext* s, int stream, int64_t ts, int flags), (s, stream, ts, flags))
ORVIK_LIBAV(avformat, uint8_t*, av_stream_get_side_data, (const AVStream* stream, enum AVPacketSideDataType type, size_t* size), (stream, type, size))
ORVIK_LIBAV_RELEASE(avformat, avformat_close_input, (AVFormatContext** s), (s))
ORVIK_LIBAV(avformat, int, avformat_find_stream_info, (AVFormatContext* ic, AVDictionary** options), (ic, options))
ORVIK_LIBAV(avformat, int, avformat_open_input, (AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options), (ps, url, fmt, options))
ORVIK_LIBAV(avformat, int, avformat_seek_file, (AVFormatContext* s, int stream, int64_t min_ts, int64_t ts, int64_t max_ts, int flags), (s, stream, min_ts, ts, max_ts, flags))

ORVIK_LIBAV(swresample, int, swr_alloc_set_opts2,
            (struct SwrContext** ps, AVChannelLayout* out_layout, enum AVSampleFormat out_format, int out_rate,
             AVChannelLayout* in_layout, enum AVSampleFormat in_format, int in_rate, int log_offset, void* log_ctx),
            (ps, out_layout, out_format, out_rate, in_layout, in_format, in_rate, log_offset, log_ctx))
ORVIK_LIBAV(swresample, int, swr_convert, (struct SwrContext* s, uint8_t** out, int out_count, const uint8_t** in, int in_count), (s, out, out_count, in, in_count))
ORVIK_LIBAV_RELEASE(swresample, swr_free, (struct SwrContext** s), (s))
ORVIK_LIBAV(swresample, int, swr_get_out_samples, (struct SwrContext* s, int in_samples), (s, in_samples))
ORVIK_LIBAV(swresample, int, swr_init, (struct SwrContext* s), (s))

ORVIK_LIBAV_RELEASE(swscale, sws_freeContext, (struct SwsContext* c), (c))
ORVIK_LIBAV(swscale, const int*, sws_getCoefficients, (int colorspace), (colorspace))
ORVIK_LIBAV(swscale, struct SwsContext*, sws_getContext,
            (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat, int flags,
             SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param),
            (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
ORVIK_LIBAV(swscale, int, sws_scale,
            (struct SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH,
             uint8_t* const dst[], const int dstStride[]),
            (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))
ORVIK_LIBAV(swscale, int, sws_setColorspaceDetails,
            (struct SwsContext* c, const int inv_table[4], int srcRange, const int table[4], int dstRange, int brightness,
             int contrast, int saturation),
            (c, inv_table, srcRange, table, dstRange, brightness, contrast, saturation))

}  // extern "C"
