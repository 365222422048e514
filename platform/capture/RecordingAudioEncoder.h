#pragma once
// One sound track of a recording: interleaved float blocks, resampled and mixed down to the
// track's channels at 48000 Hz with libswresample, placed on the recording's clock and encoded
// with FFmpeg's AAC encoder. Used by the file output on its worker only.
#include "platform/capture/RecordingOutput.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace platform::capture {

class RecordingAudioEncoder {
public:
    // Receives every packet in the encoder's time base (1/kSampleRate); returns 0 or a libav
    // error code, which stops the encoding.
    using PacketSink = std::function<int(AVPacket& packet)>;
    static constexpr int kSampleRate = 48000;
    // A block that starts this far (20 ms) or more off the end of the sound before it gets
    // silence before it, or loses its overlapping start: smaller offsets are clock jitter.
    static constexpr int64_t kDriftTolerance = 960;
    // Sound held back from the encoder while recording, so that the end of the session can
    // still cut off what lies after it.
    static constexpr int kHoldBack = 9600;

    // Throws std::runtime_error when the encoder cannot be opened.
    RecordingAudioEncoder(int channels, int bitRate, bool globalHeader);
    ~RecordingAudioEncoder();
    RecordingAudioEncoder(const RecordingAudioEncoder&) = delete;
    RecordingAudioEncoder& operator=(const RecordingAudioEncoder&) = delete;

    const AVCodecContext* context() const { return codec_; }

    int encode(const RecordingAudioBuffer& buffer, const PacketSink& sink);
    // Encodes what is left, up to `endNs` when given; 0 or a libav error code.
    int finish(std::optional<int64_t> endNs, const PacketSink& sink);

private:
    void freeAll();
    int useFormat(int sampleRate, int channels);
    int convert(const float* input, int frames);
    int flushResampler();
    int encodeFrames(int64_t samples, const PacketSink& sink);
    int receive(const PacketSink& sink);

    int channels_;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    SwrContext* resampler_ = nullptr;
    int inRate_ = 0;
    int inChannels_ = 0;
    int frameSize_ = 1024;
    int64_t queuedPos_ = 0;   // samples put in the queue since time zero
    int64_t encodedPos_ = 0;  // samples handed to the encoder
    std::vector<std::vector<float>> planes_;
};

}  // namespace platform::capture
