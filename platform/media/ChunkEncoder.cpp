/*
 * Encodes one time range of a video into its own H.264 file at a constant frame rate; it also
 * reads a source's track facts and measures its decode speed. In encodeChunk, decoded frames go to
 * take(), which holds the newest one; emit() scales the held frame and sends it as output frame k;
 * drainEncoder() writes the packets that come out. A StepWatch limits the steps and carries
 * cancellation into libav's blocking calls. A chunk that stops on a frame at or past its end can
 * leave its decoder in a mutex-guarded slot, where the chunk starting there picks it up instead of
 * seeking.
 */
#include "platform/media/ChunkEncoder.h"

#include "platform/media/LibavInput.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform::media {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The libav interrupt callback: gives up blocking reads and writes once the current step has
// run over its limit, or when the chunk is cancelled.
struct StepWatch {
    const std::atomic<bool>* cancel = nullptr;
    const std::function<bool()>* isCancelled = nullptr;
    std::chrono::milliseconds limit{10'000};
    // Starts at the clock's epoch, so overdue() means nothing until arm() has been called.
    SteadyClock::time_point deadline;
    void arm() { deadline = SteadyClock::now() + limit; }
    bool overdue() const { return SteadyClock::now() > deadline; }
    bool cancelled() const {
        // Either source of cancellation is enough; a null pointer or an empty function counts as
        // not cancelled.
        return (cancel && cancel->load(std::memory_order_relaxed)) || (isCancelled && *isCancelled && (*isCancelled)());
    }
    // libav calls this while it waits on input or output; a nonzero result makes the waiting call
    // fail, and failWatched() then finds out why.
    static int interrupt(void* self) {
        auto* w = static_cast<StepWatch*>(self);
        return (w->cancelled() || w->overdue()) ? 1 : 0;
    }
};

struct OutputCloser {
    void operator()(AVFormatContext* ctx) const {
        if (!ctx) return;
        // avio_closep leaves `pb` null, so a file that encodeChunk has already closed is not
        // closed a second time here.
        if (ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The decode a chunk ended on, kept for the chunk that starts where it ended. Seeking to each
// chunk's start decodes again the frames from the keyframe before it: in a source with keyframes
// seconds apart, a 10 s chunk reads up to 1.8 times its frames. One slot for the process, so at
// most one decoder waits; it is dropped when a chunk of anything else is made, or released.
struct ParkedDecode {
    std::filesystem::path source;
    // Size and modification time are filled in by park() and compared by takeParked(), so a source
    // rewritten between two chunks is not read on with the old decoder.
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    double end = 0;  // the next chunk starts here
    libav::OpenedStream in;
    libav::Frame last{av_frame_alloc()};  // the frame on screen just before `end`
    double lastTime = 0;
    libav::Frame next{av_frame_alloc()};  // the first frame at or after `end`, decoded already
    double nextTime = 0;
};

struct ParkingSlot {
    std::mutex mutex;
    std::unique_ptr<ParkedDecode> parked;
};
ParkingSlot& parking() {
    static auto* slot = new ParkingSlot();  // leaked on purpose: chunks may be made while statics end
    return *slot;
}

// Both outputs are valid only when this returns true; a file that cannot be queried is neither
// parked nor resumed.
bool fileFacts(const std::filesystem::path& file, std::uintmax_t& size, std::filesystem::file_time_type& modified) {
    std::error_code ec;
    size = std::filesystem::file_size(file, ec);
    if (ec) return false;
    modified = std::filesystem::last_write_time(file, ec);
    return !ec;
}

// The decode parked at `start` of `source` when the file is unchanged; any other is dropped.
std::unique_ptr<ParkedDecode> takeParked(const std::filesystem::path& source, double start) {
    std::unique_ptr<ParkedDecode> taken;
    {
        std::lock_guard lock(parking().mutex);
        // The slot is emptied whether or not the decode fits, so two chunks running at once can
        // never share one decoder.
        taken = std::move(parking().parked);
    }
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    if (!taken || taken->source != source || std::fabs(taken->end - start) > 1e-9 || !fileFacts(source, size, modified) ||
        size != taken->size || modified != taken->modified)
        return nullptr;  // freed here, outside the lock
    return taken;
}

void park(std::unique_ptr<ParkedDecode> decode) {
    if (!fileFacts(decode->source, decode->size, decode->modified)) return;
    decode->in.input->interrupt_callback = {nullptr, nullptr};  // its watch ends with the chunk
    // Declared before the lock and so destroyed after it: the replaced decoder is torn down once
    // the mutex is free, and other chunks do not wait for that.
    std::unique_ptr<ParkedDecode> dropped;
    std::lock_guard lock(parking().mutex);
    dropped = std::move(parking().parked);
    parking().parked = std::move(decode);
}

ChunkEncodeResult fail(ChunkEncodeResult::Status status, std::string text, std::int64_t frames = 0) {
    return {status, std::move(text), frames};
}

// A libav call the watch interrupted failed for the watch's reason, not its own.
ChunkEncodeResult failWatched(const StepWatch& watch, ChunkEncodeResult::Status status, std::string text,
                              std::int64_t frames = 0) {
    using Status = ChunkEncodeResult::Status;
    // Cancellation is tested first, so a chunk that is both cancelled and late reports cancelled,
    // with no text.
    if (watch.cancelled()) return fail(Status::cancelled, {}, frames);
    if (watch.overdue()) return fail(Status::timedOut, std::move(text), frames);
    return fail(status, std::move(text), frames);
}

// The YUVJ formats mean full range by themselves, even when the frame leaves its colour range
// unspecified.
bool isFullRange(const AVFrame* f) {
    const auto fmt = static_cast<AVPixelFormat>(f->format);
    return f->color_range == AVCOL_RANGE_JPEG || fmt == AV_PIX_FMT_YUVJ420P || fmt == AV_PIX_FMT_YUVJ422P ||
           fmt == AV_PIX_FMT_YUVJ444P;
}

}  // namespace

int ChunkEncoderSettings::gopFrames(std::int64_t value, std::int32_t timescale, double maxKeyframeInterval) {
    const double frame = static_cast<double>(value) / timescale;
    // Rounds down so that keyframes are never further apart than asked: 1001/30000 with 2 s gives
    // 59.94, so 59 frames. The 1e-9 keeps a quotient that lands a hair under a whole number from
    // losing a frame, and an interval shorter than one frame still gives 1.
    return std::max(1, static_cast<int>(std::floor(maxKeyframeInterval / frame + 1e-9)));
}

// Takes size and duration from loadAsset(), then opens the file again for what the stream itself
// states: bit depth, transfer and frame rate. Throws MediaReadError when there is no video track.
ChunkSourceFacts readChunkSourceFacts(const std::filesystem::path& path) {
    const AssetFacts asset = loadAsset(path);
    if (asset.videoTracks.empty()) throw MediaReadError(path.filename().string() + " has no video track.");
    ChunkSourceFacts facts;
    facts.track = asset.videoTracks.front();
    facts.naturalWidth = facts.track.naturalWidth;
    facts.naturalHeight = facts.track.naturalHeight;
    facts.duration = asset.duration;
    libav::Input input = libav::openFile(path);
    avformat_find_stream_info(input.get(), nullptr);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        if (!libav::isVideoTrack(st)) continue;
        const AVCodecParameters* par = st->codecpar;
        if (const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(par->format)))
            facts.bitsPerComponent = desc->comp[0].depth;
        // The larger depth wins, so a stream that states more bits than its pixel format shows is
        // not taken for a shallower one.
        if (par->bits_per_raw_sample > facts.bitsPerComponent) facts.bitsPerComponent = par->bits_per_raw_sample;
        if (par->color_trc != AVCOL_TRC_UNSPECIFIED) {
            if (const char* name = av_color_transfer_name(par->color_trc)) facts.transfer = name;
        }
        // The base rate is the clean fraction of a constant-rate track; the average one holds
        // for a track of varying rate, where the base rate is only a common multiple.
        const AVRational avg = st->avg_frame_rate, base = st->r_frame_rate;
        const bool avgKnown = avg.num > 0 && avg.den > 0, baseKnown = base.num > 0 && base.den > 0;
        // The two rates count as equal within 0.1 %: a base of 25 with an average of 24.99 gives
        // 25, while a base of 60 with an average of 23.1 gives the average. Without a known
        // average the base is used, and if that is unknown too the facts keep their defaults.
        const AVRational rate = !avgKnown || (baseKnown && std::fabs(av_q2d(avg) - av_q2d(base)) <= 0.001 * av_q2d(base))
                                    ? base
                                    : avg;
        if (rate.num > 0 && rate.den > 0) {
            facts.frameRateNumerator = rate.num;
            facts.frameRateDenominator = rate.den;
        }
        break;
    }
    return facts;
}

ChunkEncodeResult encodeChunk(const ChunkEncodeRequest& r) {
    using Status = ChunkEncodeResult::Status;
    // Declared before the input and the output, whose interrupt callbacks point to it, so it is
    // destroyed after both.
    StepWatch watch;
    watch.cancel = r.cancel;
    watch.isCancelled = &r.isCancelled;
    watch.limit = r.stepLimit;
    watch.arm();

    // Only a start above 0 looks into the slot. A decode that does not fit comes back as null, and
    // the source is then opened and sought as usual.
    std::unique_ptr<ParkedDecode> resumed = r.start > 0 ? takeParked(r.source, r.start) : nullptr;
    libav::OpenedStream in;
    if (resumed) {
        in = std::move(resumed->in);
    } else {
        try {
            in = libav::openStream(r.source, AVMEDIA_TYPE_VIDEO, 0);
        } catch (const MediaReadError& e) {
            return fail(Status::readerFailed, e.what());
        }
    }
    // Set for a resumed input too, because park() cleared the callback of the chunk before.
    in.input->interrupt_callback = {&StepWatch::interrupt, &watch};
    AVStream* ist = in.input->streams[in.index];

    // The encoder.
    const AVCodec* h264 = avcodec_find_encoder_by_name(ChunkEncoderSettings::encoder);
    if (!h264) return fail(Status::writerFailed, "no libx264 encoder");
    libav::Codec enc(avcodec_alloc_context3(h264));
    if (!enc) return fail(Status::writerFailed, "out of memory");
    enc->width = r.width;
    enc->height = r.height;
    const AVPixelFormat codedFormat = av_get_pix_fmt(ChunkEncoderSettings::pixelFormat(r.width, r.height));
    enc->pix_fmt = codedFormat;
    enc->color_range = AVCOL_RANGE_MPEG;
    // One tick is 1/timescale second and a frame lasts frameDurationValue ticks, so time stamps
    // stay whole numbers: at 1001/30000 the frames lie at 0, 1001, 2002.
    enc->time_base = AVRational{1, r.frameDurationTimescale};
    enc->framerate = AVRational{r.frameDurationTimescale, static_cast<int>(r.frameDurationValue)};
    enc->bit_rate = r.averageBitRate;
    enc->gop_size = ChunkEncoderSettings::gopFrames(r.frameDurationValue, r.frameDurationTimescale, r.maxKeyframeInterval);
    // Without B-frames, packets leave the encoder in the order the frames are shown.
    enc->max_b_frames = 0;
    enc->thread_count = 0;
    const char* preset = r.fastestPreset ? ChunkEncoderSettings::fastestPresetName : ChunkEncoderSettings::preset;
    // The encoder reads these private options while it is being opened, so they have to be set
    // before avcodec_open2.
    av_opt_set(enc->priv_data, "preset", preset, 0);
    av_opt_set(enc->priv_data, "profile", ChunkEncoderSettings::profileFor(r.width, r.height), 0);
    if (r.cheapToDecode) av_opt_set(enc->priv_data, "tune", ChunkEncoderSettings::cheapDecodeTune, 0);
    if (r.fastestPreset) av_opt_set(enc->priv_data, "x264-params", ChunkEncoderSettings::fastestPresetOptions, 0);

    // The muxer.
    AVFormatContext* oc = nullptr;
    // Named outright, so the container follows the request and not the extension of the output
    // path.
    const char* muxer = r.container == ChunkContainer::mp4 ? "mp4" : "mov";
    if (avformat_alloc_output_context2(&oc, nullptr, muxer, r.output.c_str()) < 0 || !oc)
        return fail(Status::writerFailed, "AVAssetWriter");
    Output out(oc);
    // Such containers keep the H.264 parameter sets in the file header. The encoder must know this
    // before it is opened, because it builds them then.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A size or setting the encoder will not take is a refused input, in the writer's own words.
    int rc = r.width > 0 && r.height > 0 ? avcodec_open2(enc.get(), h264, nullptr) : AVERROR(EINVAL);
    if (rc < 0) return fail(Status::writerFailed, ChunkEncoderSettings::refusedInputText);
    AVStream* ost = avformat_new_stream(out.get(), nullptr);
    if (!ost) return fail(Status::writerFailed, ChunkEncoderSettings::refusedInputText);
    // Copied after opening, when the encoder's parameter sets exist for the header.
    avcodec_parameters_from_context(ost->codecpar, enc.get());
    ost->time_base = enc->time_base;
    // The display matrix (nine 32-bit values) holds the source's rotation. The pixels are not
    // turned here, so without the copy a clip filmed upright would play on its side.
    size_t matrixSize = 0;
    if (const uint8_t* matrix = av_stream_get_side_data(ist, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
        matrix && matrixSize >= 9 * sizeof(int32_t)) {
        if (uint8_t* copy = av_stream_new_side_data(ost, AV_PKT_DATA_DISPLAYMATRIX, matrixSize))
            std::memcpy(copy, matrix, matrixSize);
    }
    AVIOInterruptCB cb{&StepWatch::interrupt, &watch};
    // The explicit protocol keeps libav from reading a colon in the path as the end of a protocol
    // name.
    const std::string outUrl = "file:" + r.output.string();
    rc = avio_open2(&out->pb, outUrl.c_str(), AVIO_FLAG_WRITE, &cb, nullptr);
    if (rc < 0) return failWatched(watch, Status::writerFailed, "AVAssetWriter: " + libav::errorText(rc));
    out->interrupt_callback = cb;
    rc = avformat_write_header(out.get(), nullptr);
    if (rc < 0) return failWatched(watch, Status::writerFailed, "startWriting: " + libav::errorText(rc));

    // Reading starts at the keyframe at or before the chunk, or goes on where the chunk before
    // it ended.
    if (r.start > 0 && !resumed) {
        // r.start counts from the file's origin, while the stream's time stamps may begin
        // elsewhere, so the origin is added: with a 1/90000 time base, 10 s is 900000 ticks after
        // it.
        const int64_t ts = libav::clockOrigin(in.input.get(), ist) + static_cast<int64_t>(std::llround(r.start / av_q2d(ist->time_base)));
        av_seek_frame(in.input.get(), in.index, ts, AVSEEK_FLAG_BACKWARD);
        // Drops what the decoder holds from before the seek. Frames between the keyframe and the
        // start still pass through take(), which holds them without sending any.
        avcodec_flush_buffers(in.codec.get());
    }

    libav::Packet pkt(av_packet_alloc());
    libav::Packet opkt(av_packet_alloc());
    libav::Frame decoded(av_frame_alloc());
    libav::Frame held(av_frame_alloc());
    libav::Frame scaled(av_frame_alloc());
    std::unique_ptr<SwsContext, ScalerFree> scaler;
    bool haveHeld = false;
    double heldTime = 0;
    std::int64_t written = 0;
    // With fromStart the file's own times begin at 0; otherwise they keep the source's position,
    // so a start of 10 s at timescale 30000 gives 300000.
    const std::int64_t startTicks = r.times == ChunkTimes::fromStart ? 0 : std::llround(r.start * r.frameDurationTimescale);
    // For 10 s from 0 at 1001/30000 this is 300000. Frame 299 starts at 299299 and would run to
    // 300300, so drainEncoder cuts it to 701 ticks.
    const std::int64_t endTicks = startTicks + std::llround((r.end - r.start) * r.frameDurationTimescale);
    const double step = static_cast<double>(r.frameDurationValue) / r.frameDurationTimescale;
    std::int64_t k = 0;  // the next output frame: start + k × step
    // Computed from k each time and not summed up, so rounding errors do not grow along the chunk.
    auto nextTime = [&] { return r.start + static_cast<double>(k) * step; };
    // Set before a lambda returns false because of an error. When take() returns false and this is
    // still empty, the end of the range was reached.
    std::optional<ChunkEncodeResult> failure;

    auto drainEncoder = [&](bool flushing) -> bool {
        for (;;) {
            int e = avcodec_receive_packet(enc.get(), opkt.get());
            // EAGAIN means the encoder wants more frames, EOF that it is fully flushed; both end
            // the drain normally.
            if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return true;
            if (e < 0) {
                failure = fail(Status::writerFailed, "encode: " + libav::errorText(e), written);
                return false;
            }
            // Every frame lasts one frame duration: without it the file's last frame has no
            // length, the movie ends a frame early and that frame cannot be shown.
            if (opkt->duration <= 0) opkt->duration = r.frameDurationValue;
            // The movie ends at the range's end: a last frame that would reach past it (the end
            // is no whole number of frames, as 10 s of 29.97 fps is not) lasts only up to it.
            if (opkt->pts != AV_NOPTS_VALUE && opkt->pts < endTicks && opkt->pts + opkt->duration > endTicks)
                opkt->duration = endTicks - opkt->pts;
            // avformat_write_header may have replaced the stream's time base with one of its own,
            // so the ticks are converted to whatever it is now.
            av_packet_rescale_ts(opkt.get(), enc->time_base, ost->time_base);
            opkt->stream_index = ost->index;
            // The muxer takes over the packet's data and leaves `opkt` blank, ready for the next
            // receive.
            e = av_interleaved_write_frame(out.get(), opkt.get());
            if (e < 0) {
                failure = failWatched(watch, Status::writerFailed, "write: " + libav::errorText(e), written);
                return false;
            }
            (void)flushing;
        }
    };

    // Sends the held source frame as output frame k.
    auto emit = [&]() -> bool {
        if (r.betweenFrames) {
            r.betweenFrames();
            // Time spent in the caller's callback is not charged to the step.
            watch.arm();
        }
        if (watch.cancelled()) {
            failure = fail(Status::cancelled, {}, written);
            return false;
        }
        // The interrupt callback runs inside libav's input and output, so time spent decoding,
        // scaling and encoding is checked here, before each frame.
        if (watch.overdue()) {
            failure = fail(Status::timedOut, "not ready after " + std::to_string(written) + " frames", written);
            return false;
        }
        AVFrame* src = held.get();
        AVFrame* send = src;
        const bool passThrough = src->format == codedFormat && src->width == r.width && src->height == r.height &&
                                 !isFullRange(src);
        if (!passThrough) {
            const auto srcFormat = static_cast<AVPixelFormat>(src->format);
            // sws_getCachedContext returns the given scaler when size and format still match, and
            // otherwise frees it and makes another. Ownership is therefore released first, or the
            // old one would be freed twice.
            scaler.reset(sws_getCachedContext(scaler.release(), src->width, src->height, srcFormat, r.width, r.height,
                                              codedFormat, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!scaler) {
                failure = fail(Status::readerFailed, "scale", written);
                return false;
            }
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
            // Both sides use the BT.709 matrix and the output is limited range, as the encoder is
            // told: full-range luma 255 becomes 235. The last three values leave brightness,
            // contrast and saturation alone.
            sws_setColorspaceDetails(scaler.get(), coefficients, isFullRange(src) ? 1 : 0, coefficients, 0, 0, 1 << 16,
                                     1 << 16);
            // A fresh buffer for each frame, because the encoder may still refer to the one sent
            // before.
            av_frame_unref(scaled.get());
            scaled->format = codedFormat;
            scaled->width = r.width;
            scaled->height = r.height;
            if (av_frame_get_buffer(scaled.get(), 0) < 0) {
                failure = fail(Status::writerFailed, "out of memory", written);
                return false;
            }
            sws_scale(scaler.get(), src->data, src->linesize, 0, src->height, scaled->data, scaled->linesize);
            send = scaled.get();
        } else {
            av_frame_unref(scaled.get());
            // A second reference shares the pixels but has its own properties, so the changes
            // below do not touch the held frame, which may be sent again.
            av_frame_ref(scaled.get(), src);
            send = scaled.get();
        }
        send->pts = startTicks + k * r.frameDurationValue;
        // A decoded frame carries the picture type it had in the source, which libx264 would take
        // as an order; cleared, the encoder places keyframes by its own settings.
        send->pict_type = AV_PICTURE_TYPE_NONE;
        send->color_range = AVCOL_RANGE_MPEG;
        int e = avcodec_send_frame(enc.get(), send);
        if (e < 0) {
            failure = fail(Status::writerFailed,
                           "append frame " + std::to_string(written) + ": " + libav::errorText(e), written);
            return false;
        }
        ++written;
        ++k;
        watch.arm();
        return drainEncoder(false);
    };

    // Feeds one decoded frame at source time `t`: the held frame covers the output times
    // before it. Returns false to stop reading.
    bool sawInRange = false;
    // When the request needs a frame in the range, one from before the start is not stretched over
    // an empty chunk: nothing is written and the result is noFrameText.
    const auto mayHold = [&] { return !r.needsFrameInRange || sawInRange; };
    auto take = [&](AVFrame* frame, double t) -> bool {
        // The first frame at or past the end is not shown; the held one fills the output times
        // that remain.
        if (t >= r.end) {
            while (haveHeld && mayHold() && nextTime() < r.end - 1e-9)
                if (!emit()) return false;
            return false;
        }
        if (t >= r.start - 1e-9) sawInRange = true;
        // The very first frame is held at once, so if it comes after the chunk's start it also
        // covers the output times before it.
        if (!haveHeld) {
            av_frame_ref(held.get(), frame);
            haveHeld = true;
        }
        // Sends the held frame for each output time before `t`. With 30 fps output, a 15 fps
        // source has each frame sent twice, and a 60 fps source has every second frame replaced
        // unsent. The tolerance lets a frame that falls on an output time be the one shown there.
        while (nextTime() < t - 1e-9 && nextTime() < r.end - 1e-9)
            if (!emit()) return false;
        av_frame_unref(held.get());
        av_frame_ref(held.get(), frame);
        heldTime = t;
        return true;
    };

    // The frame that ended reading (the first at or after the end), for the next chunk.
    libav::Frame crossing(av_frame_alloc());
    double crossingTime = 0;
    bool haveCrossing = false;

    bool reading = true;
    bool inputDone = false;
    if (resumed) {
        // The two saved frames pass through take() as if just decoded, and the decoder then goes
        // on after them. The first covers output times up to the second.
        reading = take(resumed->last.get(), resumed->lastTime);
        // An empty AVFrame has format -1.
        if (reading && resumed->next->format >= 0) {
            reading = take(resumed->next.get(), resumed->nextTime);
            if (!reading && !failure) {
                // The saved frame may lie past this chunk too, as in a long still picture; it is
                // then handed on again.
                av_frame_ref(crossing.get(), resumed->next.get());
                crossingTime = resumed->nextTime;
                haveCrossing = true;
            }
        }
        resumed.reset();
    }
    while (reading && !failure) {
        int e = 0;
        if (!inputDone) {
            e = av_read_frame(in.input.get(), pkt.get());
            if (e == AVERROR_EOF) {
                inputDone = true;
                // A null packet starts draining: the decoder gives out the frames it still holds,
                // then EOF, which ends the loop.
                avcodec_send_packet(in.codec.get(), nullptr);
            } else if (e < 0) {
                failure = failWatched(watch, Status::readerFailed, libav::errorText(e), written);
                break;
            } else {
                if (pkt->stream_index == in.index) avcodec_send_packet(in.codec.get(), pkt.get());
                av_packet_unref(pkt.get());
                watch.arm();
            }
        }
        // Takes out all frames that are ready before the next packet goes in, since a full decoder
        // would refuse it.
        for (;;) {
            e = avcodec_receive_frame(in.codec.get(), decoded.get());
            if (e == AVERROR(EAGAIN)) break;
            if (e == AVERROR_EOF) {
                reading = false;
                break;
            }
            if (e < 0) break;  // a damaged frame: go on with the next
            // A frame read is a step of its own: the frames decoded from the keyframe up to the
            // chunk's start (seconds of them in a long-GOP source) each get the whole limit.
            watch.arm();
            const int64_t ts = decoded->best_effort_timestamp;
            // A frame without a time stamp gets the time of the next output frame, so it replaces
            // the held one without sending it.
            const double t = ts == AV_NOPTS_VALUE ? nextTime() : libav::secondsOf(in.input.get(), ist, ts);
            const bool more = take(decoded.get(), t);
            if (!more && !failure) {
                av_frame_ref(crossing.get(), decoded.get());
                crossingTime = t;
                haveCrossing = true;
            }
            av_frame_unref(decoded.get());
            if (!more) {
                reading = false;
                break;
            }
        }
    }
    if (failure) return *failure;
    // The last source frame stays on screen to the end of the chunk.
    while (haveHeld && mayHold() && nextTime() < r.end - 1e-9)
        if (!emit()) return *failure;
    // Reached when nothing could be decoded for the range, or when needsFrameInRange held back an
    // earlier frame.
    if (written == 0) return fail(Status::readerFailed, ChunkEncodeResult::noFrameText);

    watch.arm();
    // A null frame flushes the encoder, which may still hold back frames for its lookahead.
    avcodec_send_frame(enc.get(), nullptr);
    if (!drainEncoder(true)) return *failure;
    // Writes the index of the MP4 or MOV file, without which it cannot be played.
    rc = av_write_trailer(out.get());
    if (rc < 0)
        return failWatched(watch, Status::writerFailed,
                           "finishWriting after " + std::to_string(written) + " frames: " + libav::errorText(rc), written);
    // Closed here and not left to OutputCloser, because the last buffered bytes may fail to be
    // written and only this call reports it.
    rc = avio_closep(&out->pb);
    if (rc < 0)
        return fail(Status::writerFailed, "finishWriting after " + std::to_string(written) + " frames: " + libav::errorText(rc),
                    written);
    // Parked only after the file is complete and when reading stopped on a later frame. Once the
    // input is done the decoder is draining and takes no more packets, so it is of no use to a
    // following chunk.
    if (haveCrossing && haveHeld && !inputDone) {
        auto decode = std::make_unique<ParkedDecode>();
        decode->source = r.source;
        decode->end = r.end;
        decode->in = std::move(in);
        av_frame_ref(decode->last.get(), held.get());
        decode->lastTime = heldTime;
        av_frame_ref(decode->next.get(), crossing.get());
        decode->nextTime = crossingTime;
        park(std::move(decode));
    }
    return {Status::written, {}, written};
}

// Decodes up to maxFrames frames, turns those not already NV12 into it, and divides the count by
// the time taken: 300 frames in 1.5 s give 200. Nothing when the file cannot be opened or gives
// too few frames.
std::optional<double> measureDecodeSpeed(const std::filesystem::path& path, int maxFrames) {
    const int limit = std::max(maxFrames, 0);
    if (limit == 0) return std::nullopt;
    libav::OpenedStream in;
    try {
        in = libav::openStream(path, AVMEDIA_TYPE_VIDEO, 0);
    } catch (const MediaReadError&) {
        return std::nullopt;
    }
    libav::Packet pkt(av_packet_alloc());
    libav::Frame frame(av_frame_alloc());
    libav::Frame nv12(av_frame_alloc());
    std::unique_ptr<SwsContext, ScalerFree> scaler;
    int count = 0;
    bool inputDone = false;
    // Started after opening, so probing the file is not counted.
    const auto start = SteadyClock::now();
    while (count < limit) {
        if (!inputDone) {
            const int e = av_read_frame(in.input.get(), pkt.get());
            // Any read error ends the input like a normal end; the frames still in the decoder are
            // counted.
            if (e < 0) {
                inputDone = true;
                avcodec_send_packet(in.codec.get(), nullptr);
            } else {
                if (pkt->stream_index == in.index) avcodec_send_packet(in.codec.get(), pkt.get());
                av_packet_unref(pkt.get());
            }
        }
        int e = 0;
        while (count < limit && (e = avcodec_receive_frame(in.codec.get(), frame.get())) == 0) {
            if (frame->format != AV_PIX_FMT_NV12) {
                // The size stays the same, so the scaler only changes the pixel format.
                scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                                  static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                                  AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr, nullptr));
                if (scaler) {
                    av_frame_unref(nv12.get());
                    nv12->format = AV_PIX_FMT_NV12;
                    nv12->width = frame->width;
                    nv12->height = frame->height;
                    if (av_frame_get_buffer(nv12.get(), 0) == 0)
                        sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, nv12->data, nv12->linesize);
                }
            }
            av_frame_unref(frame.get());
            ++count;
        }
        // A decode error before the end of the input is passed over and the next packet tried;
        // after it, the error ends the loop, as no packet is left to move the decoder on.
        if (e == AVERROR_EOF || (e != AVERROR(EAGAIN) && e < 0 && inputDone)) break;
    }
    const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
    // Fewer than ten frames say too little about speed, and a zero time cannot be divided by.
    if (count < 10 || !(elapsed > 0)) return std::nullopt;
    return count / elapsed;
}

void releaseParkedChunkDecode() {
    // Outlives the lock, as in park(), so the decoder is freed with the mutex already released.
    std::unique_ptr<ParkedDecode> dropped;
    std::lock_guard lock(parking().mutex);
    dropped = std::move(parking().parked);
}

}  // namespace platform::media
