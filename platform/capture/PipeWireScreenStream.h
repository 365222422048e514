#pragma once
// Pictures of a screen-cast stream that the desktop portal shares through PipeWire: the node's
// video, negotiated as 32-bit BGRx, RGBx or BGRA in shared-memory buffers, cropped to a region
// source and scaled to the configured size in BGRA, handed on as the same samples the X11 grabber
// gives. Its own PipeWire thread loop runs the stream; the object owns and joins it.
#include "platform/capture/CaptureStream.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::capture {

class PipeWireScreenStream {
public:
    // One picture (or an idle sample when a buffer came without one). `inFlight` stands for the
    // picture until it has been handed on: while `queueDepth` of them live, new pictures are
    // dropped. Called on the stream's thread.
    using Deliver = std::function<void(CaptureSample sample, std::shared_ptr<void> inFlight)>;
    // The stream ended by itself (the node went away, the connection closed); called once, on
    // the stream's thread, after the last sample, and never after `stop`.
    using Stopped = std::function<void(const std::string& error)>;

    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };

    // Throws CaptureError for a configuration out of range or a stream without a connection.
    PipeWireScreenStream(PortalStream portal, CaptureStreamConfiguration configuration);
    ~PipeWireScreenStream();  // stops; never from the stream's own thread
    PipeWireScreenStream(const PipeWireScreenStream&) = delete;
    PipeWireScreenStream& operator=(const PipeWireScreenStream&) = delete;

    // Connects to the remote (a duplicate of the portal's descriptor), checks that the node is
    // there and asks for its pictures. Returns once the stream is connected; throws CaptureError.
    // Called once.
    void start(Deliver deliver, Stopped stopped);
    // Returns once nothing more will be delivered; a second call does nothing. From the stream's
    // own thread (a Stopped callback) it only ends the deliveries; the destructor joins.
    void stop();

    // The picture size of the negotiated format, in pixels; none before negotiation.
    std::optional<Size> negotiatedSize() const;
    // Waits at most `limit` for a negotiated format.
    std::optional<Size> waitForNegotiatedSize(std::chrono::milliseconds limit) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::capture
