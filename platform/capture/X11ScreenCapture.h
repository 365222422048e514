#pragma once
// Pictures of an X11 display, a region of it or one window, grabbed at the configured frame rate
// on a thread of its own, scaled to the configured size in BGRA, with the pointer and its clicks
// drawn in. A frame without change since the last picture comes as an idle sample.
#include "platform/capture/CaptureStream.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::capture {

class X11ScreenCapture {
public:
    // One grabbed sample. `inFlight` stands for its picture until it has been handed on: while
    // `queueDepth` of them live, the next grab is skipped. Called on the capture's thread.
    using Deliver = std::function<void(CaptureSample sample, std::shared_ptr<void> inFlight)>;
    // The source went away (the window closed, the server quit); called once, on the capture's
    // thread, after the last sample.
    using Stopped = std::function<void(const std::string& error)>;

    // `displayName` empty: $DISPLAY. Throws CaptureError for a configuration out of range.
    X11ScreenCapture(CaptureContentFilter filter, CaptureStreamConfiguration configuration, std::string displayName = {});
    ~X11ScreenCapture();  // stops
    X11ScreenCapture(const X11ScreenCapture&) = delete;
    X11ScreenCapture& operator=(const X11ScreenCapture&) = delete;

    // Returns once grabbing runs; throws CaptureError (no display, no such display or window,
    // an extension the source needs is missing). Called once.
    void start(Deliver deliver, Stopped stopped);
    // Returns once nothing more will be delivered. From the capture's own thread (a Stopped
    // callback) it only asks the thread to end.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::capture
