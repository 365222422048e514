/*
 * Opens a context on a loop thread and turns PulseAudio's callbacks into blocking calls with a
 * time limit. The callbacks run on the loop's thread, note what changed and signal; waitUntil, on
 * another thread, tests its condition again after each signal. waitFor builds on it for single
 * operations. Teardown stops the thread first, so the context is then released without the lock.
 */
#include "platform/capture/pulse/PulseConnection.h"

#include "platform/capture/CaptureStream.h"

#include <new>

namespace platform::capture::pulse {

namespace {
constexpr const char* noServer = "No sound server answers.";
}

PulseConnection::PulseConnection(const std::string& threadName, std::chrono::milliseconds limit) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) throw std::bad_alloc();
    pa_threaded_mainloop_set_name(loop_, threadName.c_str());
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orvik");
    if (!context_) {
        pa_threaded_mainloop_free(loop_);
        throw std::bad_alloc();
    }
    pa_context_set_state_callback(context_, &PulseConnection::contextState, this);
    // No autospawn: a recording never starts a server of its own behind the user's back.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
        throw CaptureError(noServer);
    }
    loopRunning_ = true;
    bool ready = false;
    {
        Lock lock(*this);
        // A failed or terminated context settles the wait too, so a refused connection doesn't use
        // up the whole limit.
        auto settled = [this] {
            pa_context_state_t state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        };
        waitUntil(settled, limit);
        ready = pa_context_get_state(context_) == PA_CONTEXT_READY;
        // Set under the lock: a failure before this point is reported by the exception, a later
        // one through onLost_.
        ready_ = ready;
    }
    // The destructor doesn't run when a constructor throws, so everything is released here, after
    // the lock's scope, because stopping joins the thread.
    if (!ready) {
        stopLoop();
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
        throw CaptureError(noServer);
    }
}

PulseConnection::~PulseConnection() {
    stopLoop();
    // Disconnecting changes the state; with the callback still set, a deliberate close would be
    // reported as a lost connection.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
}

void PulseConnection::stopLoop() {
    if (!loopRunning_) return;
    pa_threaded_mainloop_stop(loop_);
    loopRunning_ = false;
}

void PulseConnection::contextState(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    pa_context_state_t state = pa_context_get_state(context);
    if (connection->ready_ && !PA_CONTEXT_IS_GOOD(state) && connection->onLost_) {
        // Cleared before the call, so a loss is reported once. The copy stays valid even if the
        // callback replaces onLost_.
        connection->ready_ = false;
        auto onLost = connection->onLost_;
        onLost(state == PA_CONTEXT_FAILED ? pa_strerror(pa_context_errno(context)) : "The connection was closed.");
    }
    pa_threaded_mainloop_signal(connection->loop_, 0);
}

void PulseConnection::timeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    connection->timedOut_ = true;
    pa_threaded_mainloop_signal(connection->loop_, 0);
}

// Must not run on the loop's thread, which would wait for itself. timedOut_ is shared, so one wait
// at a time.
bool PulseConnection::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (done()) return true;
    timedOut_ = false;
    const auto usec = static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(limit).count());
    pa_time_event* timer = pa_context_rttime_new(context_, pa_rtclock_now() + usec, &PulseConnection::timeUp, this);
    bool met = false;
    for (;;) {
        // Tested before the time-out, so a condition met just as the limit passes still counts.
        // Signals carry no reason, hence the loop.
        if (done()) {
            met = true;
            break;
        }
        if (timedOut_ || !timer) break;
        pa_threaded_mainloop_wait(loop_);
    }
    if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    return met;
}

bool PulseConnection::waitFor(pa_operation* operation, std::chrono::milliseconds limit) {
    if (!operation) return false;
    // Wakes this waiter as soon as the answer is in, not at the time-out.
    pa_operation_set_state_callback(
        operation, [](pa_operation*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        loop_);
    // A lost connection ends the wait as well. True means only that the operation ended, not that
    // it succeeded.
    bool ended = waitUntil(
        [&] {
            return pa_operation_get_state(operation) != PA_OPERATION_RUNNING ||
                   !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
        },
        limit);
    // Cancelling keeps the operation's callback from running later, when the caller's data may be
    // gone.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(operation);
        ended = false;
    }
    pa_operation_unref(operation);
    return ended;
}

std::string PulseConnection::lastError() const { return pa_strerror(pa_context_errno(context_)); }

}  // namespace platform::capture::pulse
