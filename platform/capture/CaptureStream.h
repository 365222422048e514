#pragma once
// The capture stream: what a display, a region or a window and the sound sources deliver to a
// recording session, set once before it starts. The X11 screen grabber and the PulseAudio sources
// stand behind it; tests put a stream of their own there.
#include "platform/capture/CaptureSample.h"
#include "platform/capture/PortalStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::capture {

class SampleQueue;

// Why a stream could not be made, take an output, start or go on; `what()` is the user's text.
class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class CaptureOutputType { screen, audio, microphone };

// A sound source of the capture could not be opened (no sound server, a source gone): the
// picture could still be recorded without it.
class SoundCaptureError : public CaptureError {
public:
    SoundCaptureError(CaptureOutputType source, const std::string& message) : CaptureError(message), source_(source) {}
    CaptureOutputType source() const { return source_; }

private:
    CaptureOutputType source_;
};

// A rectangle in display-local points (the display's own top-left corner is 0,0).
struct CaptureRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const CaptureRect&) const = default;
};

struct CaptureStreamConfiguration {
    int width = 0;           // encoded picture size in pixels
    int height = 0;
    int frameRate = 30;      // pictures come no faster than this many a second
    bool showsCursor = true;
    bool showsClicks = false;
    int queueDepth = 8;      // pictures in flight at most
    std::optional<CaptureRect> sourceRect;  // region sources only
    bool capturesAudio = false;             // the computer's sound (the default sink's monitor)
    bool excludesCurrentProcessAudio = false;
    bool captureMicrophone = false;
    std::string microphoneCaptureDeviceID;  // a PulseAudio source name
    bool operator==(const CaptureStreamConfiguration&) const = default;
};

// The X property (CARDINAL, 1) by which a window of ours asks to be left out of every composed
// display picture: X11 has no window-level "do not capture" of its own, so the recorder's
// control panel and region indicator carry this mark.
inline constexpr const char* kCaptureExcludedProperty = "_TAVLEN_CAPTURE_EXCLUDED";

// What is captured: one display without some windows, or one window.
struct CaptureContentFilter {
    enum class Kind { display, window };
    Kind kind = Kind::display;
    uint32_t displayID = 0;                   // RandR monitor of a display source (CaptureDisplay::displayID)
    uint32_t windowID = 0;                    // X window of a window source
    std::vector<uint32_t> excludedWindowIDs;  // left out of a display's picture (the control panel)
    // On Wayland the portal's stream of the chosen display or window: its pictures come from
    // PipeWire instead of the X server (`displayID`, `windowID` and the exclusions are unused).
    std::optional<PortalStream> portal;
    bool operator==(const CaptureContentFilter&) const = default;
};

class CaptureStream;

class CaptureStreamOutput {
public:
    virtual ~CaptureStreamOutput() = default;
    virtual void stream(CaptureStream& stream, const CaptureSample& sample, CaptureOutputType type) = 0;
};

class CaptureStreamDelegate {
public:
    virtual ~CaptureStreamDelegate() = default;
    // The stream stopped by itself (a source vanished, the server went away); called on a
    // thread of the stream's.
    virtual void streamDidStop(CaptureStream& stream, const std::string& error) = 0;
};

class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    // Samples of `type` go to `output` on `queue`, one at a time. Throws CaptureError.
    virtual void addOutput(CaptureOutputType type, CaptureStreamOutput& output, SampleQueue& queue) = 0;
    // Returns once capture runs; throws CaptureError when it cannot start.
    virtual void startCapture() = 0;
    // Returns once no more samples will be queued; errors are swallowed.
    virtual void stopCapture() = 0;
    // The end of a recording at `stopHostTimeNs`: pictures stop at once, the sound once it has
    // delivered what was heard up to that instant, and nothing from that instant on is queued.
    virtual void endCapture(int64_t stopHostTimeNs) {
        (void)stopHostTimeNs;
        stopCapture();
    }
};

// Makes the stream of a filter and a configuration; throws CaptureError.
using CaptureStreamFactory = std::function<std::unique_ptr<CaptureStream>(
    const CaptureContentFilter& filter, const CaptureStreamConfiguration& configuration,
    CaptureStreamDelegate* delegate)>;

}  // namespace platform::capture
