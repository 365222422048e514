#pragma once
// Where the capture engine hands every sample of a session: the recording's writer. Kinds are
// "screen", "audio" and "microphone".
#include "platform/capture/CaptureSample.h"

#include <string>

namespace platform::capture {

class RecordingSampleSink {
public:
    virtual ~RecordingSampleSink() = default;
    // Called on the session's sample queue, one sample at a time; never blocks on an encoder.
    virtual void append(const CaptureSample& sample, const std::string& kind, bool isIdle) = 0;
};

}  // namespace platform::capture
