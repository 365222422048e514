/*
 * Runs a throwaway pipewire process in a temporary folder and feeds it a two-colour video source.
 * The daemon's constructor makes the folder and points the environment at it; start() writes the
 * configuration, spawns the process and polls until its socket answers, after which
 * connectSocket() hands out connections. The source runs its callbacks on its own loop thread:
 * registry events fill maps from which link() joins the source to video input streams, the agreed
 * format sets the buffers, and a timer triggers each picture. Other threads read the node id and
 * link count as atomics and take the loop lock to touch the stream.
 */
#include "platform/capture/tests/PrivatePipeWireDaemon.h"

#include "platform/system/ChildProcess.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace orviktest {

namespace {

// Given to the stream as its node name and compared in onGlobal() and link() to find our own node
// again, so all of them must use this constant.
constexpr const char* kSourceName = "orvik-test-picture-source";

// Only what a screen-cast node needs: the native protocol, client nodes, the access module (without
// it no client is granted a look at any object) and the link factory.
constexpr const char* kConfiguration = R"(context.properties = {
    core.daemon = true
    core.name = pipewire-0
    support.dbus = false
}
context.spa-libs = {
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-spa-node-factory }
]
)";

// A file that cannot be opened gives an empty string, so building an error message from the log
// does not fail itself.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path pipewireExecutable() {
    // The first folder that holds the program wins; the bare name is the fallback when none does.
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (fs::exists(fs::path(folder) / "pipewire")) return fs::path(folder) / "pipewire";
    return "pipewire";
}

// Unknown names become BGRx, as in pixelBytes(). The two must agree, or the announced format would
// not match the bytes written.
uint32_t spaFormatOf(const std::string& format) {
    if (format == "RGBx") return SPA_VIDEO_FORMAT_RGBx;
    if (format == "BGRA") return SPA_VIDEO_FORMAT_BGRA;
    return SPA_VIDEO_FORMAT_BGRx;
}

// A missing dictionary and a missing key both give null, so callers need one check.
const char* dictValue(const spa_dict* props, const char* key) { return props ? spa_dict_lookup(props, key) : nullptr; }

}  // namespace

// ---- the daemon -------------------------------------------------------------------------------

PrivatePipeWireDaemon::PrivatePipeWireDaemon() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string. folder_ takes
    // the name only if the folder was made.
    std::string pattern = (fs::temp_directory_path() / "orvik-pipewire-XXXXXX").string();
    if (::mkdtemp(pattern.data())) folder_ = pattern;
    ::chmod(folder_.c_str(), 0700);
    // Directs PipeWire clients to the private folder and drops the two variables that could name
    // another server. The daemon must use the same folder, since connectSocket() looks for its
    // socket there.
    environment_.apply({
        {"PIPEWIRE_RUNTIME_DIR", folder_.string()},
        {"PIPEWIRE_REMOTE", std::nullopt},
        {"PIPEWIRE_CORE", std::nullopt},
    });
}

PrivatePipeWireDaemon::~PrivatePipeWireDaemon() {
    // pid_ is -1 after kill() or a failed spawn, and signalling -1 would reach every process the
    // user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    environment_.restore();
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

// Returns true only after a connection has succeeded, so callers can connect at once. Otherwise
// error holds the reason, with the daemon's log if the process was spawned.
bool PrivatePipeWireDaemon::start(std::string& error) {
    const fs::path configuration = folder_ / "pipewire.conf";
    std::ofstream(configuration) << kConfiguration;
    const fs::path log = folder_ / "daemon.log";
    // Opened close-on-exec and closed here after the spawn; the log is read back by path if the
    // daemon does not answer.
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int failed = platform::spawnChild(pipewireExecutable(), {"-c", configuration.string()}, std::nullopt, logFd,
                                            logFd, pid_);
    ::close(logFd);
    if (failed != 0) {
        // Without a child there is nothing to signal or wait for, so kill() and the destructor
        // must skip it.
        pid_ = -1;
        error = "pipewire could not be started: " + std::string(std::strerror(failed));
        return false;
    }
    // Up to 15 seconds in steps of 20 ms. The steady clock keeps a change of the system time from
    // shortening or stretching the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        // The connection is only a probe and is closed at once.
        if (const int fd = connectSocket(); fd >= 0) {
            ::close(fd);
            return true;
        }
        int status = 0;
        // With WNOHANG this returns the pid only if the daemon has already exited. The child is
        // then reaped and its number may be reused, so pid_ is cleared, and the loop ends early
        // instead of waiting out the deadline.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After a timeout pid_ is still set, so the destructor ends the silent process.
    error = "the private PipeWire daemon did not answer:\n" + readFile(log);
    return false;
}

// SIGKILL cannot be caught, so clients see the server vanish without an orderly shutdown. Waiting
// for the child means it is gone when this returns; a second call does nothing.
void PrivatePipeWireDaemon::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

// Returns a connected descriptor that the caller owns, or -1 on any failure. The file name must
// match core.name in the configuration.
int PrivatePipeWireDaemon::connectSocket() const {
    const std::string path = (folder_ / "pipewire-0").string();
    sockaddr_un address{};
    // The path and its terminating zero must fit the fixed array: with 108 bytes, as on Linux, 107
    // characters is the longest path accepted.
    if (path.size() >= sizeof(address.sun_path)) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// ---- the picture source -------------------------------------------------------------------------

struct PipeWirePictureSource::Impl {
    Picture picture;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_source* timer = nullptr;
    spa_hook registryListener{};
    spa_hook streamListener{};
    // Not atomic: onStateChanged() writes it and onTimer() reads it, both on the loop thread.
    bool streaming = false;
    // Written on the loop thread and polled by other threads through nodeID(); 0 means the
    // registry has not announced the node yet.
    std::atomic<uint32_t> node{0};
    // Counts link proxies created. It is not lowered when a port goes away.
    std::atomic<int> links{0};

    // The graph as the registry tells it (loop thread).
    std::map<uint32_t, std::string> nodeNames;    // node → node.name
    std::map<uint32_t, std::string> nodeClasses;  // node → media.class
    std::map<uint32_t, std::pair<uint32_t, bool>> ports;  // port → (node, is output)
    // Input ports for which a link was already requested. link() runs after every node or port
    // event and would otherwise link them again.
    std::set<uint32_t> linkedInputs;
    std::vector<pw_proxy*> linkProxies;

    // The thread is stopped first, so no callback can run during the teardown and no lock is
    // needed. Then each object goes before the one it depends on: proxies and stream before the
    // core, core before the context, context before the loop. The null checks cover a start() that
    // failed halfway.
    ~Impl() {
        if (loop) pw_thread_loop_stop(loop);
        for (pw_proxy* proxy : linkProxies) pw_proxy_destroy(proxy);
        if (stream) pw_stream_destroy(stream);
        if (registry) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        if (core) pw_core_disconnect(core);
        if (context) pw_context_destroy(context);
        if (loop) pw_thread_loop_destroy(loop);
    }

    void fill(uint8_t* data, int stride) const {
        // Both colours are encoded once and then copied per pixel. At width 320, x from 0 to 159
        // is left and 160 to 319 is right; an odd width gives the right side the extra column.
        const std::vector<uint8_t> left = pixelBytes(picture.format, picture.left);
        const std::vector<uint8_t> right = pixelBytes(picture.format, picture.right);
        for (int y = 0; y < picture.height; ++y) {
            uint8_t* row = data + static_cast<size_t>(y) * stride;
            for (int x = 0; x < picture.width; ++x)
                std::memcpy(row + x * 4, (x < picture.width / 2 ? left : right).data(), 4);
        }
    }

    // Links every video input stream's port to our output port, once.
    void link() {
        // Zero stands for not found. Our node and its port are announced by separate events, so
        // early calls return below and a later event completes the search.
        uint32_t ownNode = 0, outputPort = 0;
        for (const auto& [id, name] : nodeNames)
            if (name == kSourceName) ownNode = id;
        for (const auto& [port, owner] : ports)
            if (owner.first == ownNode && owner.second) outputPort = port;
        if (!ownNode || !outputPort) return;
        for (const auto& [port, owner] : ports) {
            const auto cls = nodeClasses.find(owner.first);
            // Passes over output ports, ports already linked, and ports whose node is not yet
            // known or is not a video input stream. An unknown node is tried again on the next
            // event.
            if (owner.second || linkedInputs.count(port) || cls == nodeClasses.end() || cls->second != "Stream/Input/Video")
                continue;
            // Marked before the request, so a request that yields no proxy is not repeated on each
            // event while the port exists.
            linkedInputs.insert(port);
            pw_properties* props = pw_properties_new(nullptr, nullptr);
            pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", ownNode);
            pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", outputPort);
            pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", owner.first);
            pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", port);
            auto* proxy = static_cast<pw_proxy*>(
                pw_core_create_object(core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
            // The call has already sent the properties, so they are no longer needed.
            pw_properties_free(props);
            if (proxy) {
                linkProxies.push_back(proxy);
                links.fetch_add(1);
            }
        }
    }

    // Records nodes and ports as the registry announces them; other object types return before
    // link() is tried.
    static void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
        auto* self = static_cast<Impl*>(data);
        if (!type) return;
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            const char* name = dictValue(props, PW_KEY_NODE_NAME);
            const char* cls = dictValue(props, PW_KEY_MEDIA_CLASS);
            // A missing name or class is stored as an empty string, which matches nothing in
            // link().
            self->nodeNames[id] = name ? name : "";
            self->nodeClasses[id] = cls ? cls : "";
            if (name && std::strcmp(name, kSourceName) == 0) self->node = id;
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
            const char* node = dictValue(props, PW_KEY_NODE_ID);
            const char* direction = dictValue(props, PW_KEY_PORT_DIRECTION);
            if (!node || !direction) return;
            // Property values are text, so the node id "42" becomes 42 and the direction "out"
            // becomes true.
            self->ports[id] = {uint32_t(std::strtoul(node, nullptr, 10)), std::strcmp(direction, "out") == 0};
        } else {
            return;
        }
        self->link();
    }

    static void onGlobalRemove(void* data, uint32_t id) {
        // Only the id is given, not its type, so it is erased from every map; erasing an absent
        // key does nothing. Ids can be reused, and a stale entry in linkedInputs would keep a new
        // port from being linked.
        auto* self = static_cast<Impl*>(data);
        self->nodeNames.erase(id);
        self->nodeClasses.erase(id);
        self->ports.erase(id);
        self->linkedInputs.erase(id);
    }

    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
        static_cast<Impl*>(data)->streaming = state == PW_STREAM_STATE_STREAMING;
    }

    static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
        auto* self = static_cast<Impl*>(data);
        // A null param means the format was cleared, which leaves no buffers to describe.
        if (id != SPA_PARAM_Format || !param) return;
        uint8_t buffer[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const int stride = self->picture.width * 4;
        const spa_pod* params[1];
        // Asks for 4 buffers, 2 to 8 being acceptable, each one memfd block that holds a whole
        // picture. For 320x240 the stride is 1280 and the size 307200.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
            SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
            SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * self->picture.height),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
        pw_stream_update_params(self->stream, params, 1);
    }

    static void onProcess(void* data) {
        auto* self = static_cast<Impl*>(data);
        pw_buffer* b = pw_stream_dequeue_buffer(self->stream);
        // With no free buffer this picture is skipped, and the next tick tries again.
        if (!b) return;
        spa_data& d = b->buffer->datas[0];
        const int stride = self->picture.width * 4;
        // Written only if the buffer is mapped and holds the whole picture, since fill() checks no
        // bounds.
        if (d.data && d.maxsize >= uint32_t(stride * self->picture.height)) {
            self->fill(static_cast<uint8_t*>(d.data), stride);
            // The chunk tells the consumer where the pixels start, how long a row is and how many
            // bytes count.
            d.chunk->offset = 0;
            d.chunk->stride = stride;
            d.chunk->size = uint32_t(stride * self->picture.height);
        }
        // Given back whether or not it was filled; a buffer kept here would be lost to the pool.
        pw_stream_queue_buffer(self->stream, b);
    }

    static void onTimer(void* data, uint64_t) {
        auto* self = static_cast<Impl*>(data);
        // The stream drives the graph, so a cycle runs only when triggered here. Ticks outside the
        // streaming state are ignored.
        if (self->stream && self->streaming) pw_stream_trigger_process(self->stream);
    }
};

PipeWirePictureSource::PipeWirePictureSource() = default;
// Defaulted here, where Impl is a complete type, as destroying impl_ requires.
PipeWirePictureSource::~PipeWirePictureSource() = default;

// Takes over socketFd: it is closed here if the loop fails, otherwise PipeWire owns it through the
// core. After a failure impl_ stays partly filled, which its destructor allows for.
bool PipeWirePictureSource::start(int socketFd, const Picture& picture, std::string& error) {
    pw_init(nullptr, nullptr);
    impl_ = std::make_unique<Impl>();
    Impl& s = *impl_;
    s.picture = picture;
    s.loop = pw_thread_loop_new("orvik-test-src", nullptr);
    if (!s.loop || pw_thread_loop_start(s.loop) < 0) {
        error = "no thread loop";
        ::close(socketFd);
        return false;
    }
    // The loop thread is already running, so everything up to the unlock is set up under its lock.
    // No callback can then see a half-built Impl.
    pw_thread_loop_lock(s.loop);
    s.context = pw_context_new(pw_thread_loop_get_loop(s.loop), nullptr, 0);
    // Connects over the given socket instead of looking up a server through the environment.
    s.core = s.context ? pw_context_connect_fd(s.context, socketFd, nullptr, 0) : nullptr;
    if (!s.core) {
        pw_thread_loop_unlock(s.loop);
        error = "the picture source could not connect";
        return false;
    }
    // Static because PipeWire keeps a pointer to the table, not a copy, and calls through it long
    // after start() has returned.
    static const pw_registry_events registryEvents = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = Impl::onGlobal;
        e.global_remove = Impl::onGlobalRemove;
        return e;
    }();
    static const pw_stream_events streamEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = Impl::onStateChanged;
        e.param_changed = Impl::onParamChanged;
        e.process = Impl::onProcess;
        return e;
    }();
    s.registry = pw_core_get_registry(s.core, PW_VERSION_REGISTRY, 0);
    // Added before the lock is released, so the first announcements, our own node among them, are
    // not missed.
    pw_registry_add_listener(s.registry, &s.registryListener, &registryEvents, &s);
    s.stream = pw_stream_new(s.core, kSourceName,
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CLASS, "Video/Source",
                                               PW_KEY_NODE_NAME, kSourceName, nullptr));
    pw_stream_add_listener(s.stream, &s.streamListener, &streamEvents, &s);
    uint8_t buffer[512];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_rectangle size{uint32_t(picture.width), uint32_t(picture.height)};
    spa_fraction rate{30, 1};
    const spa_pod* params[1];
    // Offers one fixed format, size and rate, so a consumer must take the picture exactly as
    // published and do any conversion itself.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format, SPA_POD_Id(spaFormatOf(picture.format)),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
    // DRIVER leaves the timing to onTimer(), and MAP_BUFFERS provides the data pointer that
    // onProcess() writes through. Autoconnect is not requested; link() makes the connections.
    const int failed = pw_stream_connect(
        s.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    s.timer = pw_loop_add_timer(pw_thread_loop_get_loop(s.loop), Impl::onTimer, &s);
    // One nanosecond means fire almost at once, as a first value of zero would disarm the timer.
    // The 33 ms period gives about 30.3 pictures a second, close to the 30 announced.
    timespec first{0, 1};
    timespec every{0, 33'000'000};
    pw_loop_update_timer(pw_thread_loop_get_loop(s.loop), s.timer, &first, &every, false);
    pw_thread_loop_unlock(s.loop);
    // Checked after the unlock, so success and failure both release the lock exactly once.
    if (failed < 0) {
        error = "the picture source's stream could not connect";
        return false;
    }
    return true;
}

// Gives 0 before start() and until the registry announces the node. The last id stays readable
// after removeNode().
uint32_t PipeWirePictureSource::nodeID() const { return impl_ ? impl_->node.load() : 0; }

int PipeWirePictureSource::linkCount() const { return impl_ ? impl_->links.load() : 0; }

void PipeWirePictureSource::removeNode() {
    if (!impl_ || !impl_->stream) return;
    // Called from outside the loop thread, so the lock is needed. Only the stream is disconnected:
    // its node leaves the graph while the connection to the daemon stays open.
    pw_thread_loop_lock(impl_->loop);
    pw_stream_disconnect(impl_->stream);
    pw_thread_loop_unlock(impl_->loop);
}

// Gives the four bytes in memory order. 0xE08020 becomes E0 80 20 00 for RGBx, 20 80 E0 FF for
// BGRA and 20 80 E0 00 for anything else.
std::vector<uint8_t> PipeWirePictureSource::pixelBytes(const std::string& format, uint32_t colour) {
    const uint8_t r = uint8_t(colour >> 16), g = uint8_t(colour >> 8), b = uint8_t(colour);
    if (format == "RGBx") return {r, g, b, 0x00};
    if (format == "BGRA") return {b, g, r, 0xFF};
    return {b, g, r, 0x00};
}

}  // namespace orviktest
