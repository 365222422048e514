#pragma once
// One connection to the PulseAudio server on a threaded main loop of its own: the loop's thread
// runs every callback with the loop's lock held; the other threads take that lock to talk to
// the server and wait on the loop's signal.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <string>

namespace platform::capture::pulse {

class PulseConnection {
public:
    // Connects (never spawning a server) and returns once the context is ready; throws
    // CaptureError "No sound server answers." when none does within `limit`.
    PulseConnection(const std::string& threadName, std::chrono::milliseconds limit);
    ~PulseConnection();  // stops the loop's thread, then lets go of the context
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    bool inLoopThread() const { return pa_threaded_mainloop_in_thread(loop_) != 0; }

    // Called on the loop's thread, lock held, when the context fails or ends after it was
    // ready; set it with the lock held.
    void setOnLost(std::function<void(const std::string& error)> onLost) { onLost_ = std::move(onLost); }

    // With the lock held: waits on the loop's signal until `done()` holds or `limit` has
    // passed; false on the time-out.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // With the lock held: waits for `operation` (which it unreferences) to end; false on the
    // time-out (the operation is then cancelled).
    bool waitFor(pa_operation* operation, std::chrono::milliseconds limit);
    // The server's last error as text.
    std::string lastError() const;

    // Joins the loop's thread; the lock must not be held. Safe to call twice.
    void stopLoop();

    class Lock {
    public:
        explicit Lock(const PulseConnection& connection) : loop_(connection.loop_) { pa_threaded_mainloop_lock(loop_); }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

private:
    static void contextState(pa_context* context, void* self);
    static void timeUp(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool loopRunning_ = false;
    bool ready_ = false;
    bool timedOut_ = false;
    std::function<void(const std::string&)> onLost_;
};

}  // namespace platform::capture::pulse
