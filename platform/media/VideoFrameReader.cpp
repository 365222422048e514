#include "platform/media/VideoFrameReader.h"

#include "platform/media/FrameShrinker.h"
#include "platform/media/LibavInput.h"
#include "platform/media/ScalerPadding.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include <QTransform>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace platform::media {

namespace {

// Decoding forward beats a seek for targets this close ahead.
constexpr double kDecodeAheadSeconds = 2.0;
// Time stamps are rounded to their time base: a frame stamped a hair after the asked time
// (3.3000000000000003 for 3.3) is the one meant.
constexpr double kTimeSlack = 1e-6;

struct ScaleFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

struct BufferFree {
    void operator()(uint8_t* p) const { av_free(p); }
};

// Bilinear when shrinking by more than a quarter, bicubic otherwise (see convert()).
int scaleFlags(int w, int h, const AVFrame* f) {
    const bool shrinking = w * 4 < f->width * 3 && h * 4 < f->height * 3;
    return shrinking ? SWS_BILINEAR : SWS_BICUBIC;
}

// The display matrix's turn as a multiple of 90 degrees, clockwise on screen.
int quarterTurns(const AVStream* st) {
    size_t size = 0;
    const uint8_t* side = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!side || size < 9 * sizeof(int32_t)) return 0;
    double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(side));
    if (!std::isfinite(angle)) return 0;
    long turns = std::lround(angle / 90.0);
    return static_cast<int>(((turns % 4) + 4) % 4);
}

// Pictures in a high-dynamic-range transfer (PQ or HLG) are brought into standard range: to
// linear light (1.0 = 100 cd/m²), from BT.2020 to BT.709 primaries, the Hable curve on the
// brightest component against the content's peak, and encoded for a standard display (the
// inverse of its 2.4 gamma, as the light is the display's, not the scene's).
bool isHighDynamicRange(const AVFrame* f) {
    return f->color_trc == AVCOL_TRC_SMPTE2084 || f->color_trc == AVCOL_TRC_ARIB_STD_B67;
}

float hable(float x) {
    const float a = 0.15f, b = 0.50f, c = 0.10f, d = 0.20f, e = 0.02f, f = 0.30f;
    return (x * (x * a + b * c) + d * e) / (x * (x * a + b) + d * f) - e / f;
}

// Linear light of each 16-bit code value, 1.0 = 100 cd/m².
const std::vector<float>& pqToLinear() {
    static const std::vector<float> table = [] {
        std::vector<float> t(65536);
        const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                     c3 = 2392.0 / 4096 * 32;
        for (int i = 0; i < 65536; ++i) {
            const double p = std::pow(i / 65535.0, 1 / m2);
            t[std::size_t(i)] = float(100 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1));
        }
        return t;
    }();
    return table;
}

// HLG's scene light of each code value (the display's system gamma is applied per pixel).
const std::vector<float>& hlgToScene() {
    static const std::vector<float> table = [] {
        std::vector<float> t(65536);
        const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
        for (int i = 0; i < 65536; ++i) {
            const double v = i / 65535.0;
            t[std::size_t(i)] = float(v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12);
        }
        return t;
    }();
    return table;
}

constexpr int kTransferSteps = 16384;

// A standard display's encoding of its linear light in [0, 1] (BT.1886 inverted).
const std::vector<float>& displayTransfer() {
    static const std::vector<float> table = [] {
        std::vector<float> t(kTransferSteps + 1);
        for (int i = 0; i <= kTransferSteps; ++i) t[std::size_t(i)] = float(std::pow(double(i) / kTransferSteps, 1 / 2.4));
        return t;
    }();
    return table;
}

// The content's brightest light relative to 100 cd/m²: its stated light level, else its
// mastering display's peak, else 1000 cd/m².
double contentPeak(const AVFrame* f) {
    if (const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
        const auto* light = reinterpret_cast<const AVContentLightMetadata*>(sd->data);
        if (light->MaxCLL > 0) return light->MaxCLL / 100.0;
    }
    if (const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
        const auto* display = reinterpret_cast<const AVMasteringDisplayMetadata*>(sd->data);
        if (display->has_luminance && av_q2d(display->max_luminance) > 0) return av_q2d(display->max_luminance) / 100.0;
    }
    return 10.0;
}

// The pixel buffers of the pictures handed out. A picture's buffer comes back here when its
// last holder lets it go, on whatever thread that is, and takes a later frame of the same size:
// no fresh pages to fault in for every frame. Rows padded, one spare row (ScalerPadding), with
// room for a column and a row more where the size is odd (the 4:2:0 path converts even sizes
// only).
class PictureBuffers : public std::enable_shared_from_this<PictureBuffers> {
public:
    ~PictureBuffers() {
        for (void* buffer : free_) std::free(buffer);
    }

    QImage take(int w, int h, QImage::Format format) {
        const int stride = ScalerPadding::stride((w + (w & 1)) * 4);
        const std::size_t bytes = ScalerPadding::bufferBytes(stride, h + (h & 1));
        void* data = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (bytes != bytes_) {
                // Another size from now on: the buffers of the old one go.
                for (void* buffer : free_) std::free(buffer);
                free_.clear();
                bytes_ = bytes;
            } else if (!free_.empty()) {
                data = free_.back();
                free_.pop_back();
            }
        }
        if (!data) data = std::aligned_alloc(ScalerPadding::rowAlignment, bytes);
        if (!data) return {};
        auto* lease = new (std::nothrow) Lease{shared_from_this(), data, bytes};
        if (!lease) {
            std::free(data);
            return {};
        }
        return QImage(static_cast<uchar*>(data), w, h, stride, format, &PictureBuffers::giveBack, lease);
    }

private:
    struct Lease {
        std::shared_ptr<PictureBuffers> owner;
        void* data;
        std::size_t bytes;
    };
    // Enough for the pictures that come back between two frames; more are freed.
    static constexpr std::size_t kMostFree = 4;

    static void giveBack(void* info) {
        std::unique_ptr<Lease> lease(static_cast<Lease*>(info));
        PictureBuffers& pool = *lease->owner;
        {
            std::lock_guard lock(pool.mutex_);
            if (lease->bytes == pool.bytes_ && pool.free_.size() < kMostFree) {
                pool.free_.push_back(lease->data);
                return;
            }
        }
        std::free(lease->data);
    }

    std::mutex mutex_;
    std::size_t bytes_ = 0;
    std::vector<void*> free_;
};

// RGB48 pixels in BT.2020 and a high-range transfer to premultiplied ARGB in standard range.
void toStandardRange(const AVFrame* source, const uint16_t* rgb, int stride, int w, int h, QImage& out) {
    const bool pq = source->color_trc == AVCOL_TRC_SMPTE2084;
    const std::vector<float>& linear = pq ? pqToLinear() : hlgToScene();
    const std::vector<float>& transfer = displayTransfer();
    const float peak = float(contentPeak(source));
    const float peakMapped = hable(peak);
    for (int y = 0; y < h; ++y) {
        const uint16_t* in = rgb + std::size_t(y) * std::size_t(stride);
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x, in += 3) {
            float r = linear[in[0]], g = linear[in[1]], b = linear[in[2]];
            if (!pq) {
                // The display side of HLG on a 1000 cd/m² display (system gamma 1.2).
                const float ys = 0.2627f * r + 0.6780f * g + 0.0593f * b;
                const float k = 10.0f * std::pow(std::max(ys, 1e-6f), 0.2f);
                r *= k;
                g *= k;
                b *= k;
            }
            const float r7 = 1.660491f * r - 0.587641f * g - 0.072850f * b;
            const float g7 = -0.124550f * r + 1.132900f * g - 0.008349f * b;
            const float b7 = -0.018151f * r - 0.100579f * g + 1.118730f * b;
            const float sig = std::max(std::max(r7, g7), std::max(b7, 1e-6f));
            const float k = hable(sig) / peakMapped / sig;
            auto code = [&](float v) {
                const float l = std::clamp(v * k, 0.0f, 1.0f) * kTransferSteps;
                const int i = static_cast<int>(l);
                const float t = i >= kTransferSteps ? transfer[kTransferSteps]
                                                    : transfer[std::size_t(i)] + (l - float(i)) * (transfer[std::size_t(i) + 1] -
                                                                                                   transfer[std::size_t(i)]);
                return std::clamp(static_cast<int>(std::lround(t * 255)), 0, 255);
            };
            line[x] = qRgb(code(r7), code(g7), code(b7));
        }
    }
}

#if defined(__x86_64__)
// Rows of a plane sampled eight output pixels at a time: the eight source pixels lie within 16
// bytes of the first, and one byte shuffle picks them out. `shuffles` holds 16 bytes per group.
__attribute__((target("ssse3"))) void sampleRowsByShuffle(const uint8_t* source, int sourceStride, int sourceH,
                                                          uint8_t* out, int outStride, int outH, const int* column,
                                                          const uint8_t* shuffles, int groups) {
    for (int y = 0; y < outH; ++y) {
        const int sourceY = std::min(sourceH - 1, static_cast<int>((int64_t(2 * y + 1) * sourceH) / (2 * outH)));
        const uint8_t* in = source + std::ptrdiff_t(sourceY) * sourceStride;
        uint8_t* line = out + std::ptrdiff_t(y) * outStride;
        for (int g = 0; g < groups; ++g) {
            const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + column[8 * g]));
            const __m128i pick = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles + 16 * g));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(line + 8 * g), _mm_shuffle_epi8(window, pick));
        }
    }
}
#endif

// One plane shrunk by taking the source pixel nearest each output pixel's centre.
void samplePlane(const uint8_t* source, int sourceStride, int sourceW, int sourceH, uint8_t* out, int outStride,
                 int outW, int outH, std::vector<int>& columns, std::vector<uint8_t>& shuffles) {
    columns.resize(std::size_t(outW));
    for (int x = 0; x < outW; ++x)
        columns[std::size_t(x)] = std::min(sourceW - 1, static_cast<int>((int64_t(2 * x + 1) * sourceW) / (2 * outW)));
    const int* column = columns.data();
    int groups = 0;  // leading groups of eight done by the shuffle; the rest one by one
#if defined(__x86_64__)
    static const bool canShuffle = __builtin_cpu_supports("ssse3");
    if (canShuffle) {
        // A group qualifies when its eight pixels lie within 16 bytes that are all in the row.
        while (8 * groups + 7 < outW && column[8 * groups + 7] - column[8 * groups] < 16 &&
               column[8 * groups] + 16 <= sourceW)
            ++groups;
        shuffles.assign(std::size_t(groups) * 16, 0x80);
        for (int g = 0; g < groups; ++g)
            for (int i = 0; i < 8; ++i)
                shuffles[std::size_t(16 * g + i)] = static_cast<uint8_t>(column[8 * g + i] - column[8 * g]);
        if (groups > 0)
            sampleRowsByShuffle(source, sourceStride, sourceH, out, outStride, outH, column, shuffles.data(), groups);
    }
#else
    (void)shuffles;
#endif
    for (int y = 0; y < outH; ++y) {
        const int sourceY = std::min(sourceH - 1, static_cast<int>((int64_t(2 * y + 1) * sourceH) / (2 * outH)));
        const uint8_t* in = source + std::ptrdiff_t(sourceY) * sourceStride;
        uint8_t* line = out + std::ptrdiff_t(y) * outStride;
        for (int x = 8 * groups; x < outW; ++x) line[x] = in[column[x]];
    }
}

}  // namespace

struct VideoFrameReader::State {
    libav::OpenedStream s;
    AVStream* stream = nullptr;
    Options options;
    int turns = 0;
    QSize scaled;  // before the turn
    QSize optionsScaled;  // what the options give, before the turn
    bool sampling = false;  // `scaled` is a size asked for by setSampledSize
    // The planes of a sampled frame, and the source column of each output column.
    std::vector<uint8_t> sampledPixels;
    std::vector<int> sampledColumns;
    std::vector<uint8_t> sampledShuffles;
    double duration = 0;
    double frameRate = 0;

    libav::Packet packet{av_packet_alloc()};
    // The last decoded frame at or before the last asked time, and the one decoded after it.
    libav::Frame current{av_frame_alloc()};
    libav::Frame next{av_frame_alloc()};
    bool hasCurrent = false, hasNext = false;
    double currentTime = 0, nextTime = 0;
    bool endOfInput = false, drained = false;
    bool atStart = true;  // opened, nothing read yet
    QImage currentImage;  // `current` converted, made once
    std::shared_ptr<PictureBuffers> buffers = std::make_shared<PictureBuffers>();

    std::unique_ptr<SwsContext, ScaleFree> scaler;
    int scalerFormat = -1, scalerWidth = 0, scalerHeight = 0;
    // Planar 4:2:0 pictures are scaled as 4:2:2 YUV into `yuvPixels` (chroma on every row, as
    // the direct path filters it; even sizes, the odd column and row repeated) and then made
    // BGRA by the unscaled converter.
    std::unique_ptr<SwsContext, ScaleFree> yuvScaler, yuvToRgb;
    int yuvFormat = -1, yuvWidth = 0, yuvHeight = 0;
    std::unique_ptr<uint8_t, BufferFree> yuvPixels;
    int yuvStrides[4] = {};
    uint8_t* yuvPlanes[4] = {};
    bool scaleThroughYuv(const AVFrame* f, int w, int h, QImage& image);
    // Shrinking on both axes, the same bilinear filter and conversion in one pass of our own.
    FrameShrinker shrinker;
    bool shrinkOwn(const AVFrame* f, int w, int h, QImage& image);
    // High-range pictures pass through 16-bit RGB on their way to standard range.
    std::unique_ptr<SwsContext, ScaleFree> hdrScaler;
    int hdrFormat = -1, hdrWidth = 0, hdrHeight = 0;
    std::vector<uint16_t> hdrPixels;
    QImage convertHighRange(const AVFrame* f, int w, int h);

    double timeOf(const AVFrame* f) const {
        int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        return ts == AV_NOPTS_VALUE ? 0.0 : libav::secondsOf(s.input.get(), stream, ts);
    }

    // The time of the last key frame at or before `seconds` from the file's index; none when the
    // file has no index (a stream read as it comes).
    std::optional<double> keyframeBefore(double seconds) const {
        const int64_t ts = libav::timestampOf(s.input.get(), stream, seconds);
        const AVIndexEntry* entry = avformat_index_get_entry_from_timestamp(stream, ts, AVSEEK_FLAG_BACKWARD);
        if (!entry || !(entry->flags & AVINDEX_KEYFRAME)) return std::nullopt;
        return libav::secondsOf(s.input.get(), stream, entry->timestamp);
    }

    void seek(double seconds) {
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? libav::clockOrigin(s.input.get(), stream) : stream->start_time;
        const int64_t ts = libav::timestampOf(s.input.get(), stream, seconds);
        if (av_seek_frame(s.input.get(), s.index, ts, AVSEEK_FLAG_BACKWARD) < 0) {
            av_seek_frame(s.input.get(), s.index, start, AVSEEK_FLAG_BACKWARD);
        }
        avcodec_flush_buffers(s.codec.get());
        hasCurrent = hasNext = false;
        endOfInput = drained = false;
        currentImage = QImage();
    }

    // The next decoded frame into `out`; false at the end or when decoding stops.
    bool decode(AVFrame* out) {
        for (;;) {
            int rc = avcodec_receive_frame(s.codec.get(), out);
            if (rc == 0) return true;
            if (rc == AVERROR_EOF) {
                drained = true;
                return false;
            }
            if (rc != AVERROR(EAGAIN)) return false;
            if (endOfInput) {
                drained = true;
                return false;
            }
            rc = av_read_frame(s.input.get(), packet.get());
            if (rc < 0) {
                // End of file, or a file cut short: what was read is still shown.
                endOfInput = true;
                avcodec_send_packet(s.codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == s.index) {
                // A damaged packet is skipped; the decoder picks up at the next good one.
                avcodec_send_packet(s.codec.get(), packet.get());
            }
            av_packet_unref(packet.get());
        }
    }

    QImage convert(const AVFrame* f) {
        const int w = scaled.width(), h = scaled.height();
        if (isHighDynamicRange(f)) {
            QImage image = convertHighRange(f, w, h);
            if (!image.isNull() && turns != 0 && options.applyRotation) image = image.transformed(QTransform().rotate(90.0 * turns));
            return image;
        }
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
        bool alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
        // BGRA bytes are ARGB32 words on a little-endian machine.
        const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied;
        const bool planar420 = f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P;
        // Sampled frames shrink their planes first; the scaler then only converts, which its
        // vector code does at a fraction of the cost of scaling. Its fast path wants even sizes.
        const bool sample = sampling && turns == 0 && w % 2 == 0 && h % 2 == 0 && w < f->width && h < f->height && planar420;
        // Scaled straight to BGRA, swscale works in plain C and, at an odd width, switches to
        // its full-chroma path, several times slower than decoding the frame; scaled as YUV and
        // converted unscaled, the same picture costs a fraction; shrunk on both axes, our own
        // shrinker gives that picture in one pass, in about seven tenths of the two passes' time.
        // A turned frame keeps the full interpolation (see below).
        const bool throughYuv = !sample && planar420 && turns % 2 == 0 &&
                                (w != f->width || h != f->height || w % 2 == 1 || h % 2 == 1);
        const int inW = sample ? w : f->width, inH = sample ? h : f->height;
        if (!throughYuv && (!scaler || scalerFormat != f->format || scalerWidth != inW || scalerHeight != inH)) {
            // The fast path's colour is interpolated across rows only; turned sideways, its
            // steps would show as lines, so a frame that is turned gets the full interpolation.
            // Shrinking, the bilinear filter widened to the ratio (a tent over the source
            // pixels) keeps the picture free of aliasing at half the cost of the bicubic one.
            int flags = sample ? SWS_BICUBIC : scaleFlags(w, h, f);
            if (turns % 2 == 1) flags |= SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND;
            scaler.reset(sws_getContext(inW, inH, static_cast<AVPixelFormat>(f->format), w, h, AV_PIX_FMT_BGRA, flags,
                                        nullptr, nullptr, nullptr));
            scalerFormat = f->format;
            scalerWidth = inW;
            scalerHeight = inH;
            if (!scaler) return {};
            const int* coefficients = sws_getCoefficients(
                f->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : static_cast<int>(f->colorspace));
            bool rgbSource = desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
            if (!rgbSource) {
                int fullRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
                sws_setColorspaceDetails(scaler.get(), coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                         0, 1 << 16, 1 << 16);
            }
        }
        QImage image = buffers->take(w, h, format);
        if (image.isNull()) return {};
        uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
        int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
        if (throughYuv) {
            if (!shrinkOwn(f, w, h, image) && !scaleThroughYuv(f, w, h, image)) return {};
        } else if (sample) {
            // Rows padded for the scaler's vector reads, and one spare row.
            const int cw = (w + 1) / 2, ch = (h + 1) / 2;
            const int lumaStride = ScalerPadding::stride(w), chromaStride = ScalerPadding::stride(cw);
            const std::size_t luma = ScalerPadding::bufferBytes(lumaStride, h);
            const std::size_t chroma = ScalerPadding::bufferBytes(chromaStride, ch);
            sampledPixels.resize(luma + 2 * chroma);
            uint8_t* const pixels = sampledPixels.data();
            uint8_t* planes[4] = {pixels, pixels + luma, pixels + luma + chroma, nullptr};
            const int strides[4] = {lumaStride, chromaStride, chromaStride, 0};
            const int sourceCW = (f->width + 1) / 2, sourceCH = (f->height + 1) / 2;
            samplePlane(f->data[0], f->linesize[0], f->width, f->height, planes[0], lumaStride, w, h, sampledColumns,
                        sampledShuffles);
            for (int p = 1; p <= 2; ++p)
                samplePlane(f->data[p], f->linesize[p], sourceCW, sourceCH, planes[p], chromaStride, cw, ch,
                            sampledColumns, sampledShuffles);
            sws_scale(scaler.get(), planes, strides, 0, h, dst, dstStride);
        } else {
            sws_scale(scaler.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
        }
        if (alpha) image.convertTo(QImage::Format_ARGB32_Premultiplied);
        if (turns != 0 && options.applyRotation) image = image.transformed(QTransform().rotate(90.0 * turns));
        return image;
    }
};

bool VideoFrameReader::State::shrinkOwn(const AVFrame* f, int w, int h, QImage& image) {
    if (scaleFlags(w, h, f) != SWS_BILINEAR) return false;
    Planar420 source;
    for (int p = 0; p < 3; ++p) {
        source.planes[p] = f->data[p];
        source.strides[p] = f->linesize[p];
    }
    source.width = f->width;
    source.height = f->height;
    const bool fullRange = f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P;
    // Refused (a flipped picture's negative strides, say): swscale's passes take it.
    return shrinker.shrink(source, f->colorspace, fullRange, image.bits(), static_cast<int>(image.bytesPerLine()), w, h);
}

bool VideoFrameReader::State::scaleThroughYuv(const AVFrame* f, int w, int h, QImage& image) {
    const int evenW = w + (w & 1), evenH = h + (h & 1);
    if (!yuvScaler || !yuvToRgb || yuvFormat != f->format || yuvWidth != f->width || yuvHeight != f->height) {
        const auto format = static_cast<AVPixelFormat>(f->format);
        // The same range on both sides of the scaling: the colours stay as decoded.
        const AVPixelFormat scaled = format == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV422P;
        yuvFormat = f->format;
        yuvWidth = f->width;
        yuvHeight = f->height;
        yuvScaler.reset(sws_getContext(f->width, f->height, format, w, h, scaled, scaleFlags(w, h, f), nullptr, nullptr, nullptr));
        yuvToRgb.reset(sws_getContext(evenW, evenH, scaled, evenW, evenH, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!yuvScaler || !yuvToRgb) {
            yuvScaler.reset();
            return false;
        }
        const int* coefficients = sws_getCoefficients(
            f->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : static_cast<int>(f->colorspace));
        const int fullRange = f->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ? 1 : 0;
        sws_setColorspaceDetails(yuvToRgb.get(), coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
        // Planes with padded rows and a spare row each, as the scaler's vector code wants.
        const int luma = ScalerPadding::stride(evenW), chroma = ScalerPadding::stride(evenW / 2);
        const std::size_t lumaBytes = ScalerPadding::bufferBytes(luma, evenH);
        const std::size_t chromaBytes = ScalerPadding::bufferBytes(chroma, evenH);
        yuvPixels.reset(static_cast<uint8_t*>(av_malloc(lumaBytes + 2 * chromaBytes)));
        if (!yuvPixels) {
            yuvScaler.reset();
            return false;
        }
        yuvPlanes[0] = yuvPixels.get();
        yuvPlanes[1] = yuvPlanes[0] + lumaBytes;
        yuvPlanes[2] = yuvPlanes[1] + chromaBytes;
        yuvStrides[0] = luma;
        yuvStrides[1] = yuvStrides[2] = chroma;
    }
    sws_scale(yuvScaler.get(), f->data, f->linesize, 0, f->height, yuvPlanes, yuvStrides);
    // The chroma of an odd width already covers the extra column; the luma repeats its last
    // column, and every plane its last row, which the picture then leaves out.
    uint8_t* luma = yuvPlanes[0];
    const int lumaStride = yuvStrides[0];
    if (w & 1)
        for (int y = 0; y < h; ++y) luma[y * lumaStride + w] = luma[y * lumaStride + w - 1];
    if (h & 1)
        for (int p = 0; p < 3; ++p)
            std::memcpy(yuvPlanes[p] + h * yuvStrides[p], yuvPlanes[p] + (h - 1) * yuvStrides[p],
                        static_cast<std::size_t>(yuvStrides[p]));
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(yuvToRgb.get(), yuvPlanes, yuvStrides, 0, evenH, dst, dstStride);
    return true;
}

QImage VideoFrameReader::State::convertHighRange(const AVFrame* f, int w, int h) {
    if (!hdrScaler || hdrFormat != f->format || hdrWidth != f->width || hdrHeight != f->height) {
        const bool shrinking = w * 4 < f->width * 3 && h * 4 < f->height * 3;
        hdrScaler.reset(sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), w, h, AV_PIX_FMT_RGB48,
                                       (shrinking ? SWS_BILINEAR : SWS_BICUBIC) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                       nullptr, nullptr, nullptr));
        hdrFormat = f->format;
        hdrWidth = f->width;
        hdrHeight = f->height;
        if (!hdrScaler) return {};
        const int fullRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        sws_setColorspaceDetails(hdrScaler.get(), sws_getCoefficients(SWS_CS_BT2020), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    const int stride = ScalerPadding::stride(w * 6);
    hdrPixels.resize(ScalerPadding::bufferBytes(stride, h) / sizeof(uint16_t));
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(hdrPixels.data()), nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    sws_scale(hdrScaler.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
    QImage image = buffers->take(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    toStandardRange(f, hdrPixels.data(), stride / int(sizeof(uint16_t)), w, h, image);
    return image;
}

VideoFrameReader::VideoFrameReader(const std::filesystem::path& path, Options options) : d_(std::make_unique<State>()) {
    d_->options = options;
    {
        libav::Input probe = libav::openFile(path);
        if (libav::isStillPictureFormat(probe->iformat)) {
            throw MediaReadError(path.filename().string() + " is a still picture, not a movie.");
        }
    }
    d_->s = libav::openStream(path, AVMEDIA_TYPE_VIDEO, std::max(0, options.threads));
    d_->stream = d_->s.input->streams[d_->s.index];
    if (!d_->packet || !d_->current || !d_->next) throw MediaReadError("Out of memory opening " + path.filename().string() + ".");
    const AVCodecParameters* par = d_->stream->codecpar;
    if (par->width <= 0 || par->height <= 0) throw MediaReadError(path.filename().string() + " states no picture size.");

    d_->turns = options.applyRotation ? quarterTurns(d_->stream) : 0;
    // Non-square pixels are widened to their display shape.
    AVRational sar = av_guess_sample_aspect_ratio(d_->s.input.get(), d_->stream, nullptr);
    double width = par->width, height = par->height;
    if (sar.num > 0 && sar.den > 0) width *= av_q2d(sar);
    const bool sideways = d_->turns % 2 == 1;
    double shownW = sideways ? height : width, shownH = sideways ? width : height;
    double scale = 1.0;
    if (options.maxWidth > 0) scale = std::min(scale, options.maxWidth / shownW);
    if (options.maxHeight > 0) scale = std::min(scale, options.maxHeight / shownH);
    int w = std::max(1, static_cast<int>(std::lround(width * scale)));
    int h = std::max(1, static_cast<int>(std::lround(height * scale)));
    d_->scaled = QSize(w, h);
    d_->optionsScaled = d_->scaled;

    d_->duration = libav::endOf(d_->s.input.get(), d_->stream);
    AVRational rate = d_->stream->avg_frame_rate.num > 0 && d_->stream->avg_frame_rate.den > 0
                          ? d_->stream->avg_frame_rate
                          : d_->stream->r_frame_rate;
    d_->frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
}

VideoFrameReader::~VideoFrameReader() = default;

double VideoFrameReader::duration() const { return d_->duration; }

double VideoFrameReader::frameRate() const { return d_->frameRate; }

bool VideoFrameReader::hasAlpha() const {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(d_->stream->codecpar->format));
    return !desc || (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
}

QSize VideoFrameReader::displaySize() const {
    return d_->turns % 2 == 1 ? d_->optionsScaled.transposed() : d_->optionsScaled;
}

void VideoFrameReader::setSampledSize(QSize size) {
    State& s = *d_;
    if (s.turns % 2 == 1) size.transpose();
    const bool smaller = size.isValid() && size.width() > 0 && size.height() > 0 &&
                         size.width() < s.optionsScaled.width() && size.height() < s.optionsScaled.height();
    const QSize wanted = smaller ? size : s.optionsScaled;
    if (wanted == s.scaled) return;
    s.scaled = wanted;
    s.sampling = smaller;
    // The scalers are made for one output size; the frame on screen is made again at the new one.
    s.scaler.reset();
    s.hdrScaler.reset();
    s.yuvScaler.reset();
    s.yuvToRgb.reset();
    s.currentImage = QImage();
}

QImage VideoFrameReader::frameAt(double seconds, double* frameTime) {
    State& s = *d_;
    if (!std::isfinite(seconds) || seconds < 0 || (s.duration > 0 && seconds >= s.duration)) return {};

    // Already on screen: the frame after it starts later than the asked time.
    bool shown = s.hasCurrent && s.currentTime <= seconds + kTimeSlack &&
                 (s.hasNext ? s.nextTime > seconds + kTimeSlack : s.drained);
    if (!shown) {
        bool ahead = s.hasCurrent && seconds + kTimeSlack >= s.currentTime && seconds - s.currentTime <= kDecodeAheadSeconds;
        // A seek would land on the key frame before the time: when that lies behind the frame
        // decoded last, decoding on from here reads fewer frames than seeking back to it.
        if (!ahead && s.hasCurrent && seconds + kTimeSlack >= s.currentTime) {
            const std::optional<double> key = s.keyframeBefore(seconds + kTimeSlack);
            ahead = key && *key <= s.currentTime + kTimeSlack;
        }
        bool nearStart = s.atStart && seconds <= kDecodeAheadSeconds;
        if (!ahead && !nearStart) s.seek(seconds + kTimeSlack);
        s.atStart = false;
        for (;;) {
            if (!s.hasNext) {
                if (s.drained || !s.decode(s.next.get())) break;
                s.hasNext = true;
                s.nextTime = s.timeOf(s.next.get());
            }
            // The first frame after a seek stands for any earlier time as well.
            if (s.nextTime <= seconds + kTimeSlack || !s.hasCurrent) {
                std::swap(s.current, s.next);
                s.currentTime = s.nextTime;
                s.hasCurrent = true;
                s.hasNext = false;
                s.currentImage = QImage();
                if (s.currentTime > seconds + kTimeSlack) break;
            } else {
                break;
            }
        }
    }
    if (!s.hasCurrent) return {};
    if (s.currentImage.isNull()) s.currentImage = s.convert(s.current.get());
    if (frameTime && !s.currentImage.isNull()) *frameTime = s.currentTime;
    return s.currentImage;
}

QImage VideoFrameReader::frameNear(double seconds, double tolerance, double* frameTime) {
    State& s = *d_;
    if (!std::isfinite(seconds) || seconds < 0 || (s.duration > 0 && seconds >= s.duration)) return {};
    if (!std::isfinite(tolerance) || tolerance < 0) tolerance = 0;
    // The frame decoded last, when it is near enough.
    if (s.hasCurrent && std::fabs(s.currentTime - seconds) <= tolerance + kTimeSlack) {
        if (s.currentImage.isNull()) s.currentImage = s.convert(s.current.get());
        if (frameTime && !s.currentImage.isNull()) *frameTime = s.currentTime;
        return s.currentImage;
    }
    // A key frame near enough decodes alone.
    if (tolerance > 0) {
        const std::optional<double> key = s.keyframeBefore(seconds + tolerance + kTimeSlack);
        if (key && *key >= seconds - tolerance - kTimeSlack) return frameAt(std::max(*key, 0.0), frameTime);
    }
    // Otherwise decoding stops at the first frame in reach: the one on screen a frame after the
    // earliest time allowed.
    if (s.frameRate > 0 && tolerance > 1.0 / s.frameRate)
        return frameAt(std::max(seconds - tolerance + 1.0 / s.frameRate, 0.0), frameTime);
    return frameAt(seconds, frameTime);
}

}  // namespace platform::media
