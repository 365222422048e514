#pragma once
// Re-encodes one time range of a movie's first video track into a short H.264 movie (QuickTime,
// or MPEG-4 when asked) at a constant frame rate: frames at start + k × frame duration, each the
// source frame on screen then, timestamps kept in source time (or counted from the range's
// start when asked), the source's display matrix carried unchanged and the pixels stored
// unrotated. Picture only, no audio.
#include "platform/media/MediaAsset.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform::media {

struct ChunkSourceFacts {
    int naturalWidth = 0, naturalHeight = 0;  // stored size, before rotation
    VideoTrackFacts track;                     // transform and nominal rate
    // The track's frame rate as libav states it (its average rate, else its base rate), exact
    // where the nominal rate is rounded (30000/1001, not 29.97); 0/0 when it states none.
    int frameRateNumerator = 0, frameRateDenominator = 0;
    double duration = 0;                       // seconds
    int bitsPerComponent = 8;
    std::string transfer;  // libav's name of the transfer function, empty when unstated
};

// Throws MediaReadError when the file has no readable video track.
ChunkSourceFacts readChunkSourceFacts(const std::filesystem::path& path);

enum class ChunkContainer { quickTime, mp4 };
// Where the output's clock starts: at the source's zero (the frame at start keeps the time
// start), or at the range's start (the frame at start is at 0, as a cut-out file plays).
enum class ChunkTimes { source, fromStart };

struct ChunkEncodeRequest {
    std::filesystem::path source;
    std::filesystem::path output;
    double start = 0, end = 0;               // seconds of source time; frames in [start, end)
    std::int64_t frameDurationValue = 1;     // the output's frame duration, value / timescale
    std::int32_t frameDurationTimescale = 30;
    int width = 0, height = 0;               // the stored picture size
    std::int64_t averageBitRate = 0;
    double maxKeyframeInterval = 0.5;        // seconds
    const std::atomic<bool>* cancel = nullptr;
    // A second way to ask for a stop, for a caller whose flag lives under a lock of its own:
    // called often (before every frame and while libav blocks), from the encoding thread.
    std::function<bool()> isCancelled;
    // Called before every frame is coded, from the encoding thread: a caller whose work must
    // give way to other work may block here. The time it blocks counts against no step limit.
    std::function<void()> betweenFrames;
    ChunkContainer container = ChunkContainer::quickTime;
    ChunkTimes times = ChunkTimes::source;
    // Code the picture for cheap decoding (libx264's fastdecode tuning: CAVLC instead of CABAC,
    // and no deblocking filter): at the same bit rate a slightly plainer picture, but about half
    // the work to decode, which a preview copy played again and again is there for.
    bool cheapToDecode = false;
    // Make it with the encoder's fastest preset, as a hardware encoder makes a preview copy:
    // about half the encoding work of the default preset for a slightly plainer picture. The
    // 8x8 transform stays on, so the file keeps the High profile.
    bool fastestPreset = false;
    // Whether a frame must begin inside [start, end): when none does, nothing is written and the
    // result is the no-frame failure, instead of the picture on screen before the range held
    // through it.
    bool needsFrameInRange = false;
    // How long one step (reading, decoding or writing a frame, finishing the file) may take.
    std::chrono::milliseconds stepLimit{10'000};
};

struct ChunkEncodeResult {
    enum class Status { written, cancelled, readerFailed, writerFailed, timedOut };
    Status status = Status::readerFailed;
    std::string text;
    std::int64_t framesWritten = 0;
    // The text of a readerFailed result when the range gave no frame at all.
    static constexpr const char* noFrameText = "这一块一帧都没读到";
};

// The encoder's settings as ffmpeg options, for a reference run of the ffmpeg executable.
struct ChunkEncoderSettings {
    static constexpr const char* encoder = "libx264";
    static constexpr const char* preset = "veryfast";
    static constexpr const char* profile = "high";
    // 4:2:0 halves the chroma both ways, so H.264 cannot code a picture with an odd side at its
    // exact size in it (libx264 refuses one); such a picture keeps all its chroma instead (4:4:4,
    // which asks the High 4:4:4 Predictive profile). An even picture is 4:2:0 in High.
    static bool needsFullChroma(int width, int height) { return width % 2 != 0 || height % 2 != 0; }
    static const char* pixelFormat(int width, int height) { return needsFullChroma(width, height) ? "yuv444p" : "yuv420p"; }
    static const char* profileFor(int width, int height) { return needsFullChroma(width, height) ? "high444" : profile; }
    // The detail of a refused video input: the size or settings the encoder would not take.
    static constexpr const char* refusedInputText = "canAdd";
    // The tuning of a cheap-to-decode file (libx264's "tune" option).
    static constexpr const char* cheapDecodeTune = "fastdecode";
    // The preset and libx264 options of a file made with the fastest preset.
    static constexpr const char* fastestPresetName = "ultrafast";
    static constexpr const char* fastestPresetOptions = "8x8dct=1";
    static int gopFrames(std::int64_t frameDurationValue, std::int32_t timescale, double maxKeyframeInterval);
};

// Blocks until the chunk is written, failed, cancelled or a step ran over its limit. The
// output file is left for the caller to remove on any outcome but `written`.
ChunkEncodeResult encodeChunk(const ChunkEncodeRequest& request);

// A chunk that ends inside the source keeps its decoder for the chunk that starts where it
// ended, of the same unchanged file, so that consecutive chunks read the source once. This lets
// that decoder go (when no more chunks are coming).
void releaseParkedChunkDecode();

// Decodes up to `maxFrames` frames of the first video track from the start, converting each
// to 8-bit 4:2:0 bi-planar (NV12), and returns frames per second; nothing with fewer than
// 10 frames or no measurable time.
std::optional<double> measureDecodeSpeed(const std::filesystem::path& path, int maxFrames);

}  // namespace platform::media
