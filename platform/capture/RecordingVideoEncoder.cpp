#include "platform/capture/RecordingVideoEncoder.h"

#include "platform/capture/LibavErrorText.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <stdexcept>
#include <string>

namespace platform::capture {

namespace {


int64_t ticks(int64_t ns) {
    return av_rescale_rnd(ns, RecordingVideoEncoder::kTimeScale, 1'000'000'000, AV_ROUND_NEAR_INF);
}

}  // namespace

RecordingVideoEncoder::RecordingVideoEncoder(int width, int height, int frameRate, bool globalHeader)
    : width_(width), height_(height), frameRate_(frameRate) {
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    if (!x264) throw std::runtime_error("this FFmpeg has no H.264 encoder (libx264)");
    codec_ = avcodec_alloc_context3(x264);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    pending_ = av_packet_alloc();
    if (!codec_ || !frame_ || !packet_ || !pending_) {
        freeAll();
        throw std::runtime_error("out of memory");
    }
    codec_->width = width;
    codec_->height = height;
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->time_base = AVRational{1, kTimeScale};
    codec_->framerate = AVRational{frameRate, 1};
    // One keyframe a second at the session's rate; pictures are never reordered.
    codec_->gop_size = frameRate;
    codec_->keyint_min = frameRate;
    codec_->max_b_frames = 0;
    // Screen pictures are HD-sized: BT.709, studio range, as players assume for such sizes.
    codec_->colorspace = AVCOL_SPC_BT709;
    codec_->color_primaries = AVCOL_PRI_BT709;
    codec_->color_trc = AVCOL_TRC_BT709;
    codec_->color_range = AVCOL_RANGE_MPEG;
    if (globalHeader) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // As many encoder threads as x264 chooses for the cores this process may use (with
    // zerolatency they are slice threads, which add no delay): on one thread a large screen
    // takes longer than a frame to encode, and pictures are dropped.
    codec_->thread_count = 0;
    av_opt_set(codec_->priv_data, "preset", "veryfast", 0);
    av_opt_set(codec_->priv_data, "tune", "zerolatency", 0);
    av_opt_set(codec_->priv_data, "forced-idr", "1", 0);
    const int rc = avcodec_open2(codec_, x264, nullptr);
    if (rc < 0) {
        freeAll();
        throw std::runtime_error("the H.264 encoder could not start (" + libavErrorText(rc) + ")");
    }
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    frame_->color_range = AVCOL_RANGE_MPEG;
    frame_->colorspace = AVCOL_SPC_BT709;
    if (av_frame_get_buffer(frame_, 0) < 0) {
        freeAll();
        throw std::runtime_error("out of memory");
    }
}

RecordingVideoEncoder::~RecordingVideoEncoder() { freeAll(); }

void RecordingVideoEncoder::freeAll() {
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_packet_free(&pending_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
}

int RecordingVideoEncoder::encode(const RecordingVideoBuffer& buffer, const PacketSink& sink) {
    const CapturePicture& picture = buffer.picture;
    if (!scaler_ || scalerWidth_ != picture.width || scalerHeight_ != picture.height) {
        sws_freeContext(scaler_);
        // The fourth byte is padding: a grabber copies the server's pixels as they come.
        scaler_ = sws_getContext(picture.width, picture.height, AV_PIX_FMT_BGR0, width_, height_,
                                 AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!scaler_) return AVERROR(ENOMEM);
        scalerWidth_ = picture.width;
        scalerHeight_ = picture.height;
        // Full-range RGB in, BT.709 studio range out.
        const int* rgb = sws_getCoefficients(SWS_CS_DEFAULT);
        sws_setColorspaceDetails(scaler_, rgb, 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }
    int64_t pts = ticks(buffer.timeNs);
    if (pts <= lastPts_) pts = lastPts_ + 1;  // nanoseconds apart can meet on one tick
    int rc = 0;
    if (releasedEnd_) {
        // The last picture went out early with a length of its own guessing, and this one comes
        // later: the same picture again covers the gap. Left open, the file's next fragment
        // would start where the written length ends, and this picture, often a keyframe, would
        // stand earlier than it came.
        if (pts < *releasedEnd_) pts = *releasedEnd_;
        if (pts > *releasedEnd_) rc = send(*releasedEnd_, 0, sink);
        releasedEnd_.reset();
        if (rc < 0) return rc;
    }
    rc = av_frame_make_writable(frame_);
    if (rc < 0) return rc;
    const uint8_t* source[1] = {picture.bytes->data()};
    const int sourceStride[1] = {picture.stride};
    sws_scale(scaler_, source, sourceStride, 0, picture.height, frame_->data, frame_->linesize);
    return send(pts, buffer.durationNs, sink);
}

// Encodes the picture in frame_ from `pts` on; `durationNs` is its own length, 0 when unknown.
int RecordingVideoEncoder::send(int64_t pts, int64_t durationNs, const PacketSink& sink) {
    lastPts_ = pts;
    ownDurations_[pts] = durationNs > 0 ? std::max<int64_t>(1, ticks(durationNs)) : 0;
    frame_->pts = pts;
    // The gap between keyframes never exceeds a second, also when pictures come irregularly.
    const bool forceKey = !lastKeyPts_ || pts - *lastKeyPts_ >= kTimeScale;
    frame_->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (forceKey) lastKeyPts_ = pts;
    const int rc = avcodec_send_frame(codec_, frame_);
    if (rc < 0) return rc;
    return receive(sink);
}

int RecordingVideoEncoder::receive(const PacketSink& sink) {
    for (;;) {
        int rc = avcodec_receive_packet(codec_, packet_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
        if (rc < 0) return rc;
        if (packet_->flags & AV_PKT_FLAG_KEY) lastKeyPts_ = std::max(lastKeyPts_.value_or(packet_->pts), packet_->pts);
        if (hasPending_) {
            rc = release(pending_, std::max<int64_t>(1, packet_->pts - pending_->pts), sink);
            if (rc < 0) {
                av_packet_unref(packet_);
                return rc;
            }
        }
        av_packet_move_ref(pending_, packet_);
        hasPending_ = true;
    }
}

int RecordingVideoEncoder::release(AVPacket* packet, int64_t duration, const PacketSink& sink) {
    packet->duration = duration;
    ownDurations_.erase(ownDurations_.begin(), ownDurations_.upper_bound(packet->pts));
    const int rc = sink(*packet);
    av_packet_unref(packet);
    hasPending_ = false;
    return rc;
}

int RecordingVideoEncoder::releaseHeld(const PacketSink& sink) {
    if (!hasPending_) return 0;
    auto own = ownDurations_.find(pending_->pts);
    int64_t duration = own != ownDurations_.end() ? own->second : 0;
    if (duration <= 0) duration = (kTimeScale + frameRate_ / 2) / frameRate_;
    const int64_t end = pending_->pts + duration;
    const int rc = release(pending_, duration, sink);
    releasedEnd_ = end;
    return rc;
}

int RecordingVideoEncoder::finish(std::optional<int64_t> endNs, const PacketSink& sink) {
    int rc = 0;
    if (releasedEnd_ && endNs && ticks(*endNs) > *releasedEnd_) rc = send(*releasedEnd_, 0, sink);  // to the end
    releasedEnd_.reset();
    if (rc < 0) return rc;
    rc = avcodec_send_frame(codec_, nullptr);
    if (rc < 0 && rc != AVERROR_EOF) return rc;
    rc = receive(sink);
    if (rc < 0) return rc;
    if (!hasPending_) return 0;
    int64_t duration = 0;
    if (endNs) {
        duration = ticks(*endNs) - pending_->pts;
    } else {
        auto own = ownDurations_.find(pending_->pts);
        duration = own != ownDurations_.end() ? own->second : 0;
        if (duration <= 0) duration = (kTimeScale + frameRate_ / 2) / frameRate_;
    }
    return release(pending_, std::max<int64_t>(1, duration), sink);
}

}  // namespace platform::capture
