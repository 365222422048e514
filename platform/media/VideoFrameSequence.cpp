/*
 * Decodes a video track from start to end and hands each picture, scaled to one fixed size, to a
 * callback with its time. A single loop asks the decoder for a picture first and feeds it another
 * packet only when it has none ready. All pictures pass through one pixel buffer, and the scaler
 * is kept between them. The callback's answer decides whether the loop goes on.
 */
#include "platform/media/VideoFrameSequence.h"

#include "platform/media/LibavInput.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/ScalerPadding.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <vector>

namespace platform::media {

namespace {
struct ScaleFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
}  // namespace

bool readVideoFrames(const std::filesystem::path& path, int width, int height,
                     const std::function<bool(const SequenceFrame&)>& frame, int threads) {
    if (width <= 0 || height <= 0) return false;
    try {
        libav::OpenedStream s = libav::openStream(path, AVMEDIA_TYPE_VIDEO, threads);
        AVStream* stream = s.input->streams[s.index];
        libav::Packet packet{av_packet_alloc()};
        libav::Frame decoded{av_frame_alloc()};
        if (!packet || !decoded) return false;
        std::unique_ptr<SwsContext, ScaleFree> scaler;
        int scalerFormat = -1, scalerWidth = 0, scalerHeight = 0;
        const int stride = ScalerPadding::stride(width * 4);
        std::vector<std::uint8_t> pixels(ScalerPadding::bufferBytes(stride, height));
        // Set once the null packet has been sent, which tells the decoder to give out the pictures
        // it still holds back.
        bool endOfInput = false;

        auto deliver = [&]() -> bool {
            const AVFrame* f = decoded.get();
            // A stream may change its format or size midway, so the scaler is rebuilt when any of
            // the three differs from the last picture; the output size stays fixed.
            if (!scaler || scalerFormat != f->format || scalerWidth != f->width || scalerHeight != f->height) {
                // A fast area filter: the frames are measured, not shown.
                scaler.reset(sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), width, height,
                                            AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr));
                scalerFormat = f->format;
                scalerWidth = f->width;
                scalerHeight = f->height;
                if (!scaler) return false;
            }
            std::uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
            int dstStride[4] = {stride, 0, 0, 0};
            sws_scale(scaler.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
            const int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
            SequenceFrame out;
            out.time = ts == AV_NOPTS_VALUE ? 0.0 : libav::secondsOf(s.input.get(), stream, ts);
            // Points into the shared buffer, which the next picture overwrites: a callback that
            // keeps pixels must copy them before it returns.
            out.bgra = pixels.data();
            out.width = width;
            out.height = height;
            out.bytesPerRow = stride;
            return frame(out);
        };

        for (;;) {
            int rc = avcodec_receive_frame(s.codec.get(), decoded.get());
            if (rc == 0) {
                // False here means either that no scaler could be made or that the callback asked
                // to stop; the caller can't tell them apart.
                if (!deliver()) return false;
                continue;
            }
            if (rc == AVERROR_EOF) return true;
            if (rc != AVERROR(EAGAIN)) return false;
            // Nothing is left to feed after the flush, so a decoder still asking for input ends
            // the reading instead of looping.
            if (endOfInput) return true;
            rc = av_read_frame(s.input.get(), packet.get());
            if (rc < 0) {
                endOfInput = true;
                avcodec_send_packet(s.codec.get(), nullptr);
                continue;
            }
            // A damaged packet is skipped; the decoder picks up at the next good one.
            if (packet->stream_index == s.index) avcodec_send_packet(s.codec.get(), packet.get());
            // Packets of other streams are released here too, since each read fills the same
            // packet anew.
            av_packet_unref(packet.get());
        }
    } catch (const MediaReadError&) {
        return false;
    }
}

}  // namespace platform::media
