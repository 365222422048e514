#pragma once
// Where the offline mixdown goes: the export's sink of interleaved float frames.
#include <cstdint>

namespace platform::audio {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual std::int64_t limit() const = 0;     // frames the mixdown expects in total
    virtual std::int64_t received() const = 0;  // frames appended so far
    virtual int channels() const { return 2; }
    // `count` samples (frames × channels); a write failure is kept by the sink, not thrown.
    virtual void append(const float* samples, std::int64_t count, std::int64_t frames) = 0;
};

}  // namespace platform::audio
