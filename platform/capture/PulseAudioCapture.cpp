#include "platform/capture/PulseAudioCapture.h"

#include "platform/capture/CaptureStream.h"
#include "platform/capture/pulse/PulseConnection.h"
#include "platform/capture/pulse/SoundBlocker.h"
#include "platform/text/Elided.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform::capture {

using pulse::PulseConnection;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t sampleRate = 48000;
// A source name is a short identifier; anything longer did not come from the server.
constexpr std::size_t longestSourceName = 1024;
constexpr std::size_t longestDescription = 1024;
constexpr std::size_t quotedBytes = 80;
constexpr auto connectLimit = 5s;
constexpr auto answerLimit = 5s;
// Longer than the longest block a source hands over at once (a sine source: two seconds).
constexpr auto soundEndLimit = 2500ms;
// How often sound a source handed over ahead of the clock is passed on as the clock reaches it.
constexpr pa_usec_t releaseEveryUs = 20'000;

std::string quotedName(std::string_view name) { return "\u201c" + text::middleElided(name, quotedBytes) + "\u201d"; }

struct SourceLookup {
    bool found = false;
    bool isMonitor = false;
    std::string description;
};

void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* lookup = static_cast<SourceLookup*>(userdata);
    if (eol != 0 || !info) return;
    lookup->found = true;
    lookup->isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    if (info->description) lookup->description = text::middleElided(info->description, longestDescription);
}

// Looks `name` up on the server; the connection's lock must be held.
SourceLookup lookUpSource(PulseConnection& connection, const std::string& name) {
    SourceLookup lookup;
    connection.waitFor(pa_context_get_source_info_by_name(connection.context(), name.c_str(), &sourceInfo, &lookup),
                       answerLimit);
    return lookup;
}

void serverInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* out = static_cast<std::pair<bool, std::string>*>(userdata);
    out->first = true;
    if (info && info->default_source_name && std::strlen(info->default_source_name) <= longestSourceName)
        out->second = info->default_source_name;
}

}  // namespace

struct PulseAudioCapture::Impl {
    Source source;
    std::string deviceID;
    std::unique_ptr<PulseConnection> connection;
    pa_stream* stream = nullptr;
    Deliver deliver;
    Stopped stopped;
    std::unique_ptr<pulse::SoundBlocker> blocker;
    std::string sourceName;   // what the stream records
    std::string description;  // what the user reads for it (the set-up's name)
    pa_time_event* releaseTimer = nullptr;
    bool accepting = false;   // from the connection on: a source's first hand-over may come at once
    bool running = false;     // from a ready stream until stop
    bool reported = false;    // `stopped` was called
    bool flushed = false;
    bool awaitingEnd = false; // a stop waits for the sound up to its instant

    int channels() const { return source == Source::computerAudio ? 2 : 1; }

    // On the loop's thread: the stream or the server went away while recording.
    void lost(const std::string& why) {
        if (!running || reported) return;
        reported = true;
        running = false;
        accepting = false;
        if (stopped) stopped(why);
    }

    // The source as the user knows it: the microphone by the name the set-up shows.
    std::string shownName() const {
        if (source == Source::computerAudio) return "The computer\u2019s sound";
        return "The microphone " + quotedName(description.empty() ? sourceName : description);
    }

    static void streamState(pa_stream* s, void* self) {
        auto* impl = static_cast<Impl*>(self);
        pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            const int error = pa_context_errno(pa_stream_get_context(s));
            // A source unplugged or unloaded ends its streams as killed; the server's own word
            // for it ("Entity killed") tells a user nothing.
            if (state == PA_STREAM_TERMINATED || error == PA_ERR_KILLED || error == PA_ERR_NOENTITY)
                impl->lost(impl->shownName() + " went away.");
            else
                impl->lost(impl->shownName() + " stopped working (" + pa_strerror(error) + ").");
        }
        pa_threaded_mainloop_signal(impl->connection->loop(), 0);
    }

    static void releaseDue(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self) {
        auto* impl = static_cast<Impl*>(self);
        if (impl->running && impl->blocker) impl->blocker->releaseUntil(hostTimeNs());
        pa_context_rttime_restart(impl->connection->context(), event, pa_rtclock_now() + releaseEveryUs);
    }

    static void streamRead(pa_stream* s, size_t, void* self) {
        auto* impl = static_cast<Impl*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        const size_t frameBytes = sizeof(float) * static_cast<size_t>(impl->channels());
        // One reading of the clock for all the chunks of this hand-over.
        const int64_t now = hostTimeNs();
        for (size_t readable = pa_stream_readable_size(s); readable > 0 && readable != static_cast<size_t>(-1);
             readable = pa_stream_readable_size(s)) {
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
            // Everything readable was heard by now: this chunk's first frame at the latest the
            // sound still unread before now. The frame count does the rest (SoundBlocker).
            const int64_t unreadNs = static_cast<int64_t>(readable / frameBytes) * 1'000'000'000 / sampleRate;
            const int64_t frames = static_cast<int64_t>(bytes / frameBytes);
            if (impl->accepting) {
                if (data)
                    impl->blocker->add(static_cast<const float*>(data), frames, now - unreadNs, now);
                else
                    impl->blocker->gap(frames);
                if (impl->awaitingEnd) pa_threaded_mainloop_signal(impl->connection->loop(), 0);
            }
            pa_stream_drop(s);
        }
    }

    void openStream() {
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_FLOAT32NE;
        spec.rate = sampleRate;
        spec.channels = static_cast<uint8_t>(channels());
        pa_channel_map map{};
        if (channels() == 2)
            pa_channel_map_init_stereo(&map);
        else
            pa_channel_map_init_mono(&map);
        stream = pa_stream_new(connection->context(), "Orvik recording", &spec, &map);
        if (!stream) throw CaptureError("The sound source " + quotedName(sourceName) + " can't be recorded: " + connection->lastError());
        pa_stream_set_state_callback(stream, &Impl::streamState, this);
        pa_stream_set_read_callback(stream, &Impl::streamRead, this);
        pa_stream_set_overflow_callback(stream, &Impl::streamOverflow, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10'000, &spec));
        auto flags = PA_STREAM_ADJUST_LATENCY;
        // A chosen microphone stays the one recorded: when it goes away the recording hears of it
        // instead of moving on to another input.
        if (source == Source::microphone) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream, sourceName.c_str(), &attr, flags) < 0)
            throw CaptureError("The sound source " + quotedName(sourceName) + " can't be recorded: " + connection->lastError());
        connection->waitUntil(
            [this] {
                pa_stream_state_t state = pa_stream_get_state(stream);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            },
            answerLimit);
        if (pa_stream_get_state(stream) == PA_STREAM_CREATING)
            throw CaptureError("The sound source " + quotedName(sourceName) + " didn't start in time.");
        if (pa_stream_get_state(stream) != PA_STREAM_READY) {
            const int error = pa_context_errno(connection->context());
            if (error == PA_ERR_NOENTITY) throw CaptureError("There is no sound source " + quotedName(sourceName) + ".");
            throw CaptureError("The sound source " + quotedName(sourceName) + " can't be recorded: " + pa_strerror(error));
        }
    }

    static void streamOverflow(pa_stream*, void* self) {
        auto* impl = static_cast<Impl*>(self);
        if (impl->blocker) impl->blocker->overflowed();
    }

    // On the loop's thread: what the server still holds and what the blocker holds go out.
    static void flushOnLoop(pa_mainloop_api* api, pa_defer_event* event, void* self) {
        auto* impl = static_cast<Impl*>(self);
        api->defer_free(event);
        if (impl->accepting && impl->stream) {
            streamRead(impl->stream, 0, impl);
            impl->blocker->flush();
        }
        impl->flushed = true;
        pa_threaded_mainloop_signal(impl->connection->loop(), 0);
    }

    // Lets go of the stream and the connection; the loop's lock must not be held. With
    // `soundUntil`, the sound heard up to that instant is delivered first (a source that hands
    // over seconds at once posts it that much later), and nothing heard after it.
    void release(std::optional<int64_t> soundUntil = std::nullopt) {
        if (!connection) return;
        {
            PulseConnection::Lock lock(*connection);
            if (running && stream && soundUntil) {
                blocker->endAt(*soundUntil);
                awaitingEnd = true;
                connection->waitUntil([this] { return blocker->reachedEnd() || !running; }, soundEndLimit);
                awaitingEnd = false;
            }
            if (running && stream) {
                // Without an end, the end is now: sound a source rendered ahead was not heard yet.
                if (!soundUntil) blocker->endAt(hostTimeNs());
                // The last blocks are handed on from the loop's thread, as every other block.
                flushed = false;
                pa_mainloop_api* api = pa_threaded_mainloop_get_api(connection->loop());
                if (api->defer_new(api, &Impl::flushOnLoop, this)) connection->waitUntil([this] { return flushed; }, answerLimit);
            }
            running = false;
            accepting = false;
            if (releaseTimer) {
                pa_threaded_mainloop_get_api(connection->loop())->time_free(releaseTimer);
                releaseTimer = nullptr;
            }
            connection->setOnLost({});
            if (stream) {
                pa_stream_set_state_callback(stream, nullptr, nullptr);
                pa_stream_set_read_callback(stream, nullptr, nullptr);
                pa_stream_set_overflow_callback(stream, nullptr, nullptr);
                if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) pa_stream_disconnect(stream);
            }
        }
        connection->stopLoop();
        if (stream) pa_stream_unref(stream);
        stream = nullptr;
        connection.reset();
        blocker.reset();
    }
};

PulseAudioCapture::PulseAudioCapture(Source source, std::string deviceID) : impl_(std::make_unique<Impl>()) {
    impl_->source = source;
    impl_->deviceID = std::move(deviceID);
}

PulseAudioCapture::~PulseAudioCapture() { stop(); }

void PulseAudioCapture::start(Deliver deliver, Stopped stopped) {
    Impl& impl = *impl_;
    if (impl.connection) throw CaptureError("The sound capture runs already.");
    impl.description.clear();
    if (impl.source == Source::microphone) {
        if (impl.deviceID.empty()) throw CaptureError("No microphone was chosen.");
        if (impl.deviceID.size() > longestSourceName) throw CaptureError("There is no sound source " + quotedName(impl.deviceID) + ".");
        impl.sourceName = impl.deviceID;
    } else {
        impl.sourceName = "@DEFAULT_MONITOR@";
    }
    impl.deliver = std::move(deliver);
    impl.stopped = std::move(stopped);
    impl.reported = false;
    impl.blocker = std::make_unique<pulse::SoundBlocker>(
        static_cast<int>(sampleRate), impl.channels(), [&impl](CaptureSample sample) {
            if (impl.deliver) impl.deliver(std::move(sample));
        });
    impl.connection = std::make_unique<PulseConnection>(
        impl.source == Source::computerAudio ? "Orvik.PulseSound" : "Orvik.PulseMic", connectLimit);
    try {
        PulseConnection::Lock lock(*impl.connection);
        if (impl.source == Source::microphone) {
            // Asked first, so that a wrong name gets its own clear answer.
            const SourceLookup found = lookUpSource(*impl.connection, impl.sourceName);
            if (!found.found) throw CaptureError("There is no sound source " + quotedName(impl.sourceName) + ".");
            impl.description = found.description;
        }
        impl.connection->setOnLost([&impl](const std::string& why) {
            impl.lost("The sound server went away (" + why + ").");
        });
        // Sound heard before the recording asked for it (a source's current block, a pipe's
        // backlog) is no part of it; what a source hands over the moment it starts is.
        impl.blocker->startAt(hostTimeNs());
        impl.accepting = true;
        impl.openStream();
        impl.running = true;
        impl.releaseTimer = pa_context_rttime_new(impl.connection->context(), pa_rtclock_now() + releaseEveryUs,
                                                  &Impl::releaseDue, &impl);
    } catch (...) {
        impl.release();
        throw;
    }
}

void PulseAudioCapture::stop(std::optional<int64_t> soundUntilNs) {
    Impl& impl = *impl_;
    if (!impl.connection) return;
    if (impl.connection->inLoopThread()) {
        // Called from a delivery: the loop's thread cannot join itself, so only the flow ends
        // here; the destructor or a later stop from another thread lets go of the rest.
        impl.running = false;
        impl.accepting = false;
        return;
    }
    impl.release(soundUntilNs);
}

std::vector<AudioSourceInfo> PulseAudioCapture::microphones() {
    PulseConnection connection("Orvik.PulseList", connectLimit);
    std::vector<AudioSourceInfo> found;
    PulseConnection::Lock lock(connection);
    auto collect = [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
        if (eol != 0 || !info || !info->name) return;
        if (info->monitor_of_sink != PA_INVALID_INDEX) return;
        if (std::strlen(info->name) > longestSourceName) return;
        auto* list = static_cast<std::vector<AudioSourceInfo>*>(userdata);
        if (list->size() >= 1000) return;
        std::string description = info->description ? text::middleElided(info->description, longestDescription) : "";
        list->push_back({info->name, description.empty() ? info->name : description,
                         static_cast<int>(info->sample_spec.rate), static_cast<int>(info->sample_spec.channels)});
    };
    if (!connection.waitFor(pa_context_get_source_info_list(connection.context(), collect, &found), answerLimit))
        throw CaptureError("The sound server didn't list its sources: " + connection.lastError());
    return found;
}

std::optional<std::string> PulseAudioCapture::defaultMicrophone() {
    try {
        PulseConnection connection("Orvik.PulseList", connectLimit);
        PulseConnection::Lock lock(connection);
        std::pair<bool, std::string> server;
        connection.waitFor(pa_context_get_server_info(connection.context(), &serverInfo, &server), answerLimit);
        if (server.second.empty()) return std::nullopt;
        SourceLookup lookup = lookUpSource(connection, server.second);
        if (!lookup.found || lookup.isMonitor) return std::nullopt;
        return server.second;
    } catch (const CaptureError&) {
        return std::nullopt;  // no server: no default input
    }
}

}  // namespace platform::capture
