/*
 * Receives a shared screen's video over PipeWire and hands it on as opaque BGRA pictures of one
 * fixed size, no faster than the configured rate. The constructor checks the settings; start()
 * runs a loop thread and makes the connection while holding that loop's lock, after which the work
 * happens in static callbacks that get the Impl as their data pointer. onParamChanged() must
 * accept a format before handle() lets pictures through; handle() then picks the area, converts a
 * copy and delivers it. Nearly all state belongs to the loop's thread or its lock, while the
 * negotiated size has a mutex of its own for outside callers.
 */
#include "platform/capture/PipeWireScreenStream.h"

#include "platform/capture/PixelRect.h"
#include "platform/capture/X11Connection.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::capture {

namespace {

// Upper bound for both sides of stream and output pictures. It keeps byte counts within a 32-bit
// int: 16384 × 16384 × 4 is 1,073,741,824, about half of what an int holds.
constexpr int kMaxSide = 16384;

// Several streams may start at once on different threads; the once flag makes the first one
// initialise the library and the others wait until that is done.
void initialisePipeWire() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// All three formats take four bytes a pixel, which is what lets the stride, offset and size sums
// elsewhere use width * 4 without asking for the format.
bool acceptedFormat(uint32_t format) {
    return format == SPA_VIDEO_FORMAT_BGRx || format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_BGRA;
}

// Red and blue sit the other way round in RGBx.
bool swapsRedBlue(uint32_t format) { return format == SPA_VIDEO_FORMAT_RGBx; }

}  // namespace

// Everything the loop's thread works with. It lives on the heap behind a unique_ptr, so the `this`
// pointer and the listener hooks registered with PipeWire keep their addresses for as long as the
// connection exists.
struct PipeWireScreenStream::Impl {
    PortalStream portal;
    CaptureStreamConfiguration configuration;

    // Made in the order loop, context, core, registry, stream, each one from those before it. Null
    // means not made yet or already destroyed, which is what close() tests.
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    // PipeWire links these hooks into its own listener lists, so they have to stay in place while
    // the objects they listen to are alive.
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};

    // Both are set before the loop's thread starts and are called on that thread.
    Deliver deliver;
    Stopped stopped;
    // Set by the first start() and never cleared, so an object whose start failed cannot be
    // started again. `loopRunning`, by contrast, tells whether a thread is still there to be
    // joined.
    bool started = false;
    bool loopRunning = false;

    // Touched on the loop's thread, or under its lock.
    bool stopRequested = false;
    // Makes an ending final: end() reports the first one only, and handle() delivers nothing after
    // it.
    bool reportedEnd = false;
    // True while the registry lists the portal's node; connect() refuses to go on without it, and
    // its later removal ends the stream.
    bool nodeSeen = false;
    // An error that arrives before the first round trip is kept here with its text, so that
    // connect() can throw it on the caller's thread instead of it going to `stopped`.
    bool connectionFailed = false;
    std::string connectionError;
    // The number of the sync request that connect() waits for; onCoreDone() compares against it so
    // that another request's answer does not count.
    int syncSeq = -1;
    bool synced = false;
    bool wasStreaming = false;
    spa_video_info_raw format{};
    bool hasFormat = false;
    // Time of the last sample delivered, idle ones included; 0 means none yet, so the first
    // picture is never held back by the rate limit.
    int64_t lastPictureNs = 0;
    // Made on the first picture that needs scaling and kept between pictures; it is replaced when
    // the source area or the format changes.
    SwsContext* scaler = nullptr;
    PicturesInFlight inFlight;

    // Guards `size` alone. Callers can therefore ask for the size without taking the loop's lock;
    // both members are mutable because the asking methods are const.
    mutable std::mutex sizeMutex;
    mutable std::condition_variable sizeChanged;
    std::optional<Size> size;

    ~Impl() { close(); }

    // Tears everything down; the loop's thread has ended (or never ran).
    void close() {
        // Goes from the stream back to the loop, because each object depends on the ones destroyed
        // after it. Clearing each pointer makes a second call harmless, which matters since the
        // owner's destructor and ~Impl() both come here. `stopRequested` is set beforehand, so a
        // state change caused by the teardown is not reported as an ending.
        if (stream) pw_stream_destroy(stream);
        stream = nullptr;
        if (registry) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        registry = nullptr;
        if (core) pw_core_disconnect(core);
        core = nullptr;
        if (context) pw_context_destroy(context);
        context = nullptr;
        if (loop) pw_thread_loop_destroy(loop);
        loop = nullptr;
        if (scaler) sws_freeContext(scaler);
        scaler = nullptr;
    }

    // ---- endings (loop thread) --------------------------------------------------------------

    void end(const std::string& error) {
        // One cause often shows up several times, for instance as a core error and as a stream
        // state change. The flag is set before anything else is called, so a nested call from
        // those steps returns here.
        if (stopRequested || reportedEnd) return;
        reportedEnd = true;
        if (stream) pw_stream_set_active(stream, false);
        if (stopped) stopped(error);
    }

    // ---- core and registry (loop thread) ----------------------------------------------------

    static void onCoreDone(void* data, uint32_t id, int seq) {
        auto* self = static_cast<Impl*>(data);
        // The server answers in order, so by the time this answer comes the registry has already
        // announced the objects that existed when the request was made.
        if (id == PW_ID_CORE && seq == self->syncSeq) {
            self->synced = true;
            pw_thread_loop_signal(self->loop, false);
        }
    }

    static void onCoreError(void* data, uint32_t id, int seq, int res, const char* message) {
        (void)seq;
        auto* self = static_cast<Impl*>(data);
        if (id != PW_ID_CORE) return;  // an object's error: the stream's own state reports what matters
        const std::string text = message ? elided(message, 120) : std::string(std::strerror(-res));
        // Before the round trip completes, connect() is still waiting on the caller's thread: it
        // is woken to throw the error. Afterwards nobody waits, and the error becomes an ending.
        if (!self->synced) {
            self->connectionFailed = true;
            self->connectionError = text;
            pw_thread_loop_signal(self->loop, false);
            return;
        }
        self->end(res == -EPIPE ? std::string("The PipeWire connection closed.")
                                : "The PipeWire connection failed: " + text);
    }

    static void onGlobal(void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version,
                         const spa_dict* props) {
        (void)permissions, (void)version, (void)props;
        auto* self = static_cast<Impl*>(data);
        // The type is compared as well as the number, so that some other kind of object under the
        // same id is not taken for the shared node.
        if (id == self->portal.nodeID && type && std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) self->nodeSeen = true;
    }

    static void onGlobalRemove(void* data, uint32_t id) {
        auto* self = static_cast<Impl*>(data);
        // Removals of other objects arrive here too; only that of the node seen earlier counts.
        if (id != self->portal.nodeID || !self->nodeSeen) return;
        self->nodeSeen = false;
        self->end("The screen or window that the desktop shared is no longer available.");
    }

    // ---- the stream (loop thread) ------------------------------------------------------------

    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error) {
        (void)old;
        auto* self = static_cast<Impl*>(data);
        // An error state ends the stream at any time, a disconnected one only after the round trip
        // succeeded. The disconnect made by stop() also leads here, but end() ignores it because
        // `stopRequested` is already set.
        if (state == PW_STREAM_STATE_STREAMING) self->wasStreaming = true;
        if (state == PW_STREAM_STATE_ERROR)
            self->end("The screen stream failed: " + (error ? elided(error, 120) : std::string("unknown error")));
        else if (state == PW_STREAM_STATE_UNCONNECTED && self->synced)
            self->end("The PipeWire connection closed.");
    }

    static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
        auto* self = static_cast<Impl*>(data);
        // A null param means that a format was cleared, not that a new one was chosen; the last
        // accepted format then stays in force.
        if (id != SPA_PARAM_Format || !param) return;
        uint32_t mediaType = 0, mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
            mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
            return;
        spa_video_info_raw info{};
        // The sides are checked while still unsigned, before the casts to int and the
        // multiplications below. A format outside these limits ends the stream instead of leaving
        // it running without pictures.
        if (spa_format_video_raw_parse(param, &info) < 0 || !acceptedFormat(info.format) || info.size.width < 1 ||
            info.size.height < 1 || info.size.width > uint32_t(kMaxSide) || info.size.height > uint32_t(kMaxSide)) {
            self->end("The screen stream offers no picture format this recorder reads.");
            return;
        }
        self->format = info;
        self->hasFormat = true;
        {
            // The lock covers only the assignment; waiters are notified after it is released, so
            // they do not wake up just to block on it.
            std::lock_guard lock(self->sizeMutex);
            self->size = Size{int(info.size.width), int(info.size.height)};
        }
        self->sizeChanged.notify_all();

        // Shared-memory buffers only, with the header and crop metadata the compositor may give.
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* params[3];
        const int stride = int(info.size.width) * 4;
        // Asks for 4 buffers and accepts 2 to 16, each with a single block holding the whole
        // picture. For 1920×1080 the stride is 7680 bytes and the size 8,294,400. The data types
        // are a bit mask, hence the shifts.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
            SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 16),
            SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * int(info.size.height)),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
            SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
            SPA_PARAM_META_size, SPA_POD_Int(int(sizeof(spa_meta_header)))));
        params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
            SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
            SPA_PARAM_META_size, SPA_POD_Int(int(sizeof(spa_meta_region)))));
        pw_stream_update_params(self->stream, params, 3);
    }

    static void onProcess(void* data) {
        auto* self = static_cast<Impl*>(data);
        // Only the newest picture matters: older ones waiting go straight back.
        pw_buffer* newest = nullptr;
        while (pw_buffer* next = pw_stream_dequeue_buffer(self->stream)) {
            if (newest) pw_stream_queue_buffer(self->stream, newest);
            newest = next;
        }
        if (!newest) return;
        // The buffer goes back only after handle() returns, because its memory is read until then.
        // The delivered picture is a separate copy, so the consumer may keep it once the buffer is
        // filled again.
        self->handle(*newest->buffer);
        pw_stream_queue_buffer(self->stream, newest);
    }

    // The part of the picture to record, in the stream's pixels; empty when none is usable.
    PixelRect sourceArea(const spa_buffer& buffer) const {
        const PixelRect whole{0, 0, int(format.size.width), int(format.size.height)};
        PixelRect area = whole;
        // A crop is used only when its numbers are small enough to cast to int and add without
        // overflow; otherwise the whole picture counts. A crop lying outside the picture leaves an
        // empty area.
        if (auto* crop = static_cast<spa_meta_region*>(spa_buffer_find_meta_data(&buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
            crop && spa_meta_region_is_valid(crop) && crop->region.size.width <= uint32_t(kMaxSide) &&
            crop->region.size.height <= uint32_t(kMaxSide) && std::abs(crop->region.position.x) <= kMaxSide &&
            std::abs(crop->region.position.y) <= kMaxSide) {
            area = PixelRect{crop->region.position.x, crop->region.position.y, int(crop->region.size.width),
                        int(crop->region.size.height)}
                       .intersected(whole);
        }
        if (const auto& r = configuration.sourceRect) {
            // The region is in the display's points; the portal's size says how many points the
            // stream's pixels stand for.
            const double sx = portal.width > 0 ? double(format.size.width) / portal.width : 1.0;
            const double sy = portal.height > 0 ? double(format.size.height) / portal.height : 1.0;
            // The region is placed relative to the crop's corner, not the picture's. With a portal
            // width of 1920 and a stream width of 3840 the factor is 2, so x 100 and width 800
            // become 200 and 1600. An unknown portal size (0) gives factor 1. The intersection
            // below trims whatever sticks out.
            const PixelRect region{area.x + int(std::lround(r->x * sx)), area.y + int(std::lround(r->y * sy)),
                              int(std::lround(r->width * sx)), int(std::lround(r->height * sy))};
            area = region.intersected(area);
        }
        return area;
    }

    // Writes `area` into `out` as tightly packed rows of the configured size. The caller must have
    // checked that the area lies within the buffer, since nothing here looks at its length.
    void convert(const uint8_t* base, int stride, const PixelRect& area, std::vector<uint8_t>& out) {
        const int outW = configuration.width, outH = configuration.height;
        out.resize(static_cast<size_t>(outW) * outH * 4);
        const bool swap = swapsRedBlue(format.format);
        const uint8_t* origin = base + static_cast<size_t>(area.y) * stride + static_cast<size_t>(area.x) * 4;
        // Same size: no scaling, only the byte order and alpha are put right. Rows are addressed
        // one by one because the source stride may be longer than the row.
        if (area.width == outW && area.height == outH) {
            for (int y = 0; y < outH; ++y) {
                const auto* src = reinterpret_cast<const uint32_t*>(origin + static_cast<size_t>(y) * stride);
                auto* dst = reinterpret_cast<uint32_t*>(out.data() + static_cast<size_t>(y) * outW * 4);
                if (swap) {
                    for (int x = 0; x < outW; ++x) {
                        const uint32_t p = src[x];  // bytes R G B x
                        // Swaps red and blue and makes the pixel opaque. On a little-endian
                        // machine the bytes 10 20 30 00 read as 0x00302010 and become 0xFF102030,
                        // which is stored as 30 20 10 FF.
                        dst[x] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
                    }
                } else {
                    // The fourth byte carries no dependable alpha in BGRx, so it is set to opaque;
                    // BGRA input is treated the same way.
                    for (int x = 0; x < outW; ++x) dst[x] = src[x] | 0xFF000000u;
                }
            }
            return;
        }
        // Returns the same context while the parameters are unchanged, otherwise frees it and
        // makes a new one, so the result must replace the old pointer. The area is stretched to
        // the output size without keeping its proportions. BGRA input is declared as BGR0, so its
        // alpha is ignored here too.
        scaler = sws_getCachedContext(scaler, area.width, area.height, swap ? AV_PIX_FMT_RGB0 : AV_PIX_FMT_BGR0, outW,
                                      outH, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) {
            // Without a scaler the picture still goes out, with every byte zero, so that `out`
            // never holds fewer bytes than its size promises.
            std::fill(out.begin(), out.end(), 0);
            return;
        }
        const uint8_t* srcPlanes[4] = {origin, nullptr, nullptr, nullptr};
        const int srcStrides[4] = {stride, 0, 0, 0};
        uint8_t* dstPlanes[4] = {out.data(), nullptr, nullptr, nullptr};
        const int dstStrides[4] = {outW * 4, 0, 0, 0};
        sws_scale(scaler, srcPlanes, srcStrides, 0, area.height, dstPlanes, dstStrides);
    }

    // Decides what becomes of one buffer: dropped, reported as idle, or converted and delivered.
    // The cheap tests come first, so a picture that will be dropped costs no conversion. Only a
    // delivery moves `lastPictureNs`; after any other drop the next buffer may be taken at once.
    void handle(const spa_buffer& buffer) {
        if (stopRequested || reportedEnd || !hasFormat || buffer.n_datas < 1 || !buffer.datas) return;
        const int64_t now = hostTimeNs();
        const int64_t interval = 1'000'000'000 / configuration.frameRate;
        // The quarter of slack lets through pictures that arrive slightly early. At 30 pictures a
        // second the interval is 33,333,333 ns and the limit 25,000,000 ns: from a 60 Hz source, a
        // picture 16.7 ms after the last is dropped and the one at 33.3 ms passes.
        if (lastPictureNs != 0 && now - lastPictureNs < interval - interval / 4) return;  // faster than asked
        if (auto* header = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
            header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED))
            return;
        const spa_data& d = buffer.datas[0];
        if (!d.chunk || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) return;
        if (d.chunk->size == 0 || !d.data) {
            // A buffer without a picture (the pointer moved, nothing else): the last one stands.
            lastPictureNs = now;
            // An idle sample holds no pixels, so it gets no in-flight token and goes out even when
            // the queue is full.
            deliver(idlePictureSample(now), nullptr);
            return;
        }
        // Checked before the conversion, so a slow consumer does not also cost the time for
        // scaling pictures it will not get.
        if (inFlight.full(configuration.queueDepth)) return;  // the consumer is behind

        const PixelRect area = sourceArea(buffer);
        if (area.empty()) return end("The region to record lies outside its display.");
        const int width = int(format.size.width);
        // Some producers leave the stride at 0; rows are then taken to be packed without padding.
        const int stride = d.chunk->stride > 0 ? d.chunk->stride : width * 4;
        const size_t offset = d.chunk->offset;
        // The end of the last pixel read: full strides for the rows before the last, then that row
        // only up to the area's right edge. A whole 1920×1080 picture at stride 7680 and offset 0
        // needs 1079 × 7680 + 7680 = 8,294,400 bytes. The area is not empty here, so the row count
        // cannot go below zero.
        const size_t needed = offset + static_cast<size_t>(area.y + area.height - 1) * size_t(stride) +
                              static_cast<size_t>(area.x + area.width) * 4;
        if (stride < width * 4 || needed > d.maxsize || offset > d.maxsize) return;  // a short buffer: skipped

        auto bytes = std::make_shared<std::vector<uint8_t>>();
        convert(static_cast<const uint8_t*>(d.data) + offset, stride, area, *bytes);
        lastPictureNs = now;
        deliver(completePictureSample(now, configuration.width, configuration.height, std::move(bytes)),
                inFlight.token());
    }

    // ---- set-up (caller's thread, loop locked) ------------------------------------------------

    void connect() {
        // The three event tables are static because PipeWire keeps a pointer to them rather than a
        // copy; locals would be gone when the first event arrives. The version tells the library
        // which callbacks the struct has room for.
        static const pw_core_events coreEvents = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.done = onCoreDone;
            e.error = onCoreError;
            return e;
        }();
        static const pw_registry_events registryEvents = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = onGlobal;
            e.global_remove = onGlobalRemove;
            return e;
        }();
        static const pw_stream_events streamEvents = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = onStateChanged;
            e.param_changed = onParamChanged;
            e.process = onProcess;
            return e;
        }();

        context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
        if (!context) throw CaptureError(std::string("PipeWire could not be set up: ") + std::strerror(errno) + ".");
        const int fd = portal.fd.duplicateForHandOver();  // the context takes this one over
        if (fd < 0) throw CaptureError("The desktop's screen stream has no PipeWire connection.");
        core = pw_context_connect_fd(context, fd, nullptr, 0);
        if (!core) throw CaptureError(std::string("The PipeWire connection could not be opened: ") + std::strerror(errno) + ".");
        pw_core_add_listener(core, &coreListener, &coreEvents, this);
        registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(registry, &registryListener, &registryEvents, this);

        // One round trip: the registry has then told us whether the node is there.
        syncSeq = pw_core_sync(core, PW_ID_CORE, 0);
        // Waiting releases the loop's lock, which is what allows the callbacks to run and set
        // these flags. The flags are tested again after each wake-up, and ten seconds without a
        // signal give up.
        while (!synced && !connectionFailed)
            if (pw_thread_loop_timed_wait(loop, 10) != 0) break;
        if (connectionFailed) throw CaptureError("The PipeWire connection could not be opened: " + connectionError);
        if (!synced) throw CaptureError("PipeWire did not answer.");
        if (!nodeSeen) throw CaptureError("The screen or window that the desktop shared is no longer available.");

        stream = pw_stream_new(core, "Orvik screen recording",
                               pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                 PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!stream) throw CaptureError(std::string("The screen stream could not be made: ") + std::strerror(errno) + ".");
        pw_stream_add_listener(stream, &streamListener, &streamEvents, this);

        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        // Only a preference: the range below accepts any size from 1×1 to the limit, and the size
        // really used arrives in onParamChanged().
        spa_rectangle preferred{uint32_t(portal.width > 0 ? portal.width : configuration.width),
                                uint32_t(portal.height > 0 ? portal.height : configuration.height)};
        spa_rectangle smallest{1, 1};
        spa_rectangle largest{uint32_t(kMaxSide), uint32_t(kMaxSide)};
        const spa_pod* params[1];
        // In the choice of formats the first entry is the default and the rest are the
        // alternatives, so BGRx stands there twice and the count is 4. No frame rate is named;
        // handle() thins the pictures out instead.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
            SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format, SPA_POD_CHOICE_ENUM_Id(4, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                                            SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_BGRA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&preferred, &smallest, &largest)));
        // MAP_BUFFERS makes PipeWire map the shared memory, so handle() can read through the data
        // pointer. Real-time processing is not requested, which keeps onProcess() on the loop's
        // thread, where the other callbacks run and the unlocked state may be touched.
        const int failed = pw_stream_connect(
            stream, PW_DIRECTION_INPUT, portal.nodeID,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        if (failed < 0)
            throw CaptureError(std::string("The screen stream could not be connected: ") + std::strerror(-failed) + ".");
    }
};

PipeWireScreenStream::PipeWireScreenStream(PortalStream portal, CaptureStreamConfiguration configuration)
    : impl_(std::make_unique<Impl>()) {
    const auto& cfg = configuration;
    // These limits are relied on later without further checks: handle() divides by the frame rate,
    // and convert() sizes its output from width and height.
    if (cfg.width < 2 || cfg.height < 2 || cfg.width > kMaxSide || cfg.height > kMaxSide)
        throw CaptureError("The capture size " + std::to_string(cfg.width) + "×" + std::to_string(cfg.height) +
                           " is out of range.");
    if (cfg.frameRate < 1 || cfg.frameRate > 240)
        throw CaptureError("The frame rate " + std::to_string(cfg.frameRate) + " is out of range.");
    if (cfg.queueDepth < 1 || cfg.queueDepth > 64)
        throw CaptureError("The queue depth " + std::to_string(cfg.queueDepth) + " is out of range.");
    // The finite test has to be there in its own right: comparisons with NaN are false, so a NaN
    // would pass the range tests that follow.
    if (const auto& r = cfg.sourceRect;
        r && (!std::isfinite(r->x) || !std::isfinite(r->y) || !std::isfinite(r->width) || !std::isfinite(r->height) ||
              r->width < 1 || r->height < 1 || std::abs(r->x) > 1e6 || std::abs(r->y) > 1e6 || r->width > 1e6 ||
              r->height > 1e6))
        throw CaptureError("The region to record is not a usable rectangle.");
    if (!portal.fd.valid()) throw CaptureError("The desktop's screen stream has no PipeWire connection.");
    if (portal.nodeID == 0 || portal.nodeID == PW_ID_ANY)
        throw CaptureError("The desktop's screen stream names no node (" + std::to_string(portal.nodeID) + ").");
    // Zero is allowed and means that the portal gave no size; sourceArea() and connect() have a
    // fallback for it.
    if (portal.width < 0 || portal.height < 0 || portal.width > kMaxSide || portal.height > kMaxSide)
        throw CaptureError("The desktop's screen stream has an unusable size.");
    impl_->portal = std::move(portal);
    impl_->configuration = configuration;
}

PipeWireScreenStream::~PipeWireScreenStream() {
    stop();
    if (impl_->loop && impl_->loopRunning) {
        pw_thread_loop_stop(impl_->loop);  // a stop asked for on the stream's own thread
        impl_->loopRunning = false;
    }
    impl_->close();
}

void PipeWireScreenStream::start(Deliver deliver, Stopped stopped) {
    if (impl_->started) throw CaptureError("The screen stream has already run.");
    impl_->started = true;
    initialisePipeWire();
    impl_->deliver = std::move(deliver);
    impl_->stopped = std::move(stopped);
    impl_->loop = pw_thread_loop_new("Tavlen.PipeWire", nullptr);
    if (!impl_->loop) throw CaptureError("PipeWire could not be set up.");
    // The thread never ran, so close() may be called directly, without stopping the loop first.
    if (pw_thread_loop_start(impl_->loop) < 0) {
        impl_->close();
        throw CaptureError("PipeWire could not be set up.");
    }
    impl_->loopRunning = true;
    // Held throughout connect(), so no callback sees half-made state; they run only while
    // connect() waits, and freely after the unlock.
    pw_thread_loop_lock(impl_->loop);
    try {
        impl_->connect();
    } catch (...) {
        // The order matters: the flag silences any ending reported during teardown, the lock is
        // given up because the loop's thread needs it to finish, and close() comes only once that
        // thread has been joined.
        impl_->stopRequested = true;
        pw_thread_loop_unlock(impl_->loop);
        pw_thread_loop_stop(impl_->loop);
        impl_->loopRunning = false;
        impl_->close();
        throw;
    }
    pw_thread_loop_unlock(impl_->loop);
}

void PipeWireScreenStream::stop() {
    if (!impl_->loop || !impl_->loopRunning) return;
    // A thread cannot join itself. `loopRunning` stays true here, so a later call from another
    // thread still disconnects and joins.
    if (pw_thread_loop_in_thread(impl_->loop)) {
        impl_->stopRequested = true;  // the loop is ours right now: no more deliveries
        if (impl_->stream) pw_stream_set_active(impl_->stream, false);
        return;
    }
    // Getting the lock means that no callback is in progress, and later ones see the flag. It must
    // be released before the loop is stopped, because stopping waits for a thread that needs it.
    pw_thread_loop_lock(impl_->loop);
    impl_->stopRequested = true;
    if (impl_->stream) pw_stream_disconnect(impl_->stream);
    pw_thread_loop_unlock(impl_->loop);
    pw_thread_loop_stop(impl_->loop);
    impl_->loopRunning = false;
}

// Callable from any thread; after a renegotiation it gives the newest size.
std::optional<PipeWireScreenStream::Size> PipeWireScreenStream::negotiatedSize() const {
    std::lock_guard lock(impl_->sizeMutex);
    return impl_->size;
}

std::optional<PipeWireScreenStream::Size> PipeWireScreenStream::waitForNegotiatedSize(std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->sizeMutex);
    // The predicate covers a format that came before the call, which returns at once, as well as
    // spurious wake-ups. When the limit runs out, the result is empty.
    impl_->sizeChanged.wait_for(lock, limit, [this] { return impl_->size.has_value(); });
    return impl_->size;
}

}  // namespace platform::capture
