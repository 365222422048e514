#pragma once
// The movie's picture track: BGRA screen pictures turned into 4:2:0 BT.709 and encoded with
// libx264 (veryfast, zerolatency, no B-frames, a keyframe at least every second). Used by the
// file output on its worker only.
#include "platform/capture/RecordingOutput.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace platform::capture {

class RecordingVideoEncoder {
public:
    // Receives every packet in the encoder's time base (1/kTimeScale), its duration set; returns
    // 0 or a libav error code, which stops the encoding.
    using PacketSink = std::function<int(AVPacket& packet)>;
    static constexpr int kTimeScale = 90000;

    // Throws std::runtime_error when the encoder cannot be opened.
    RecordingVideoEncoder(int width, int height, int frameRate, bool globalHeader);
    ~RecordingVideoEncoder();
    RecordingVideoEncoder(const RecordingVideoEncoder&) = delete;
    RecordingVideoEncoder& operator=(const RecordingVideoEncoder&) = delete;

    const AVCodecContext* context() const { return codec_; }

    // Encodes one picture shown from its time on; 0 or a libav error code.
    int encode(const RecordingVideoBuffer& buffer, const PacketSink& sink);
    // Drains the encoder. The last picture lasts until `endNs` when given (one tick at least),
    // else for its own duration, or one frame when it came without one.
    int finish(std::optional<int64_t> endNs, const PacketSink& sink);
    // Whether the last picture's packet waits for the next picture to tell its length.
    bool holdsPicture() const { return hasPending_; }
    // Writes that packet now, lasting its own duration or one frame (a still screen sends no
    // next picture); a later picture still starts where its time says, the same picture filling
    // the gap up to it. 0 or a libav error code.
    int releaseHeld(const PacketSink& sink);

private:
    void freeAll();
    int receive(const PacketSink& sink);
    int release(AVPacket* packet, int64_t duration, const PacketSink& sink);
    int send(int64_t pts, int64_t durationNs, const PacketSink& sink);

    int width_;
    int height_;
    int frameRate_;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVPacket* pending_ = nullptr;  // held back until the next packet tells its duration
    bool hasPending_ = false;
    SwsContext* scaler_ = nullptr;
    int scalerWidth_ = 0;
    int scalerHeight_ = 0;
    int64_t lastPts_ = -1;
    std::optional<int64_t> lastKeyPts_;
    std::optional<int64_t> releasedEnd_;  // where the packet written by releaseHeld ends (ticks)
    std::map<int64_t, int64_t> ownDurations_;  // pts -> duration the picture came with (ticks)
};

}  // namespace platform::capture
