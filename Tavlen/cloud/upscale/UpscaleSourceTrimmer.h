#pragma once
// Cuts the stretch of an original video that an upscale sends out of the file on this
// computer: one range of its first video track re-encoded as H.264 High into a picture-only
// MPEG-4 file, at the original's natural size with its display transform kept, so that only
// the frames to upscale leave the computer. Blocking and cancellable; the pipeline runs it on
// the export media-read queue and owns the output file.
#include "Tavlen/cloud/upscale/UpscaleCancelFlag.h"
#include "platform/media/AffineTransform.h"
#include "platform/media/ChunkEncoder.h"
#include "platform/media/MediaAsset.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace tavlen::UpscaleSourceTrimmer {

struct Source {
    std::filesystem::path asset;              // the original file
    platform::media::VideoTrackFacts track;   // its first video track
    double naturalWidth = 0, naturalHeight = 0;  // stored size, before rotation
    platform::media::AffineTransform preferredTransform;
    double nominalFrameRate = 0;
    // The exact rate (30000/1001 where the nominal one reads 29.97); 0/0 when the file states none.
    int frameRateNumerator = 0, frameRateDenominator = 0;
    double duration = 0;  // seconds

    friend bool operator==(const Source&, const Source&) = default;
};

struct Failure {
    enum class Kind { readerFailed, writerFailed, noVideoTrack, cancelled };
    Kind kind = Kind::readerFailed;
    std::string detail;  // a short diagnostic; empty for noVideoTrack and cancelled

    static Failure readerFailed(std::string detail) { return {Kind::readerFailed, std::move(detail)}; }
    static Failure writerFailed(std::string detail) { return {Kind::writerFailed, std::move(detail)}; }
    static Failure noVideoTrack() { return {Kind::noVideoTrack, {}}; }
    static Failure cancelled() { return {Kind::cancelled, {}}; }

    friend bool operator==(const Failure&, const Failure&) = default;
};

template <typename T>
using Result = std::variant<T, Failure>;

// The two diagnostics of the trim: the range lies beyond the end of the source; the range gave
// not a single frame.
inline constexpr const char* rangeBeyondEndText = "范围在源的结尾之外";
inline constexpr const char* noFrameReadText = "这一段一帧都没读到";

// noVideoTrack when the file is not a regular file, cannot be read as a movie or has no video
// track; readerFailed("load") when its length is unknown.
Result<Source> loadSource(const std::filesystem::path& url);

// Bits per second: width × height × max(nominal rate, 1) × 0.3, within 6,000,000 and 20,000,000,
// truncated.
std::int64_t averageBitRate(double naturalWidth, double naturalHeight, double nominalFrameRate);
// The nominal rate rounded to whole frames per second, at least 1 (and at most 1000).
int expectedFrameRate(double nominalFrameRate);

// What the trim asks of the encoder for the range `start` to `end` (already clamped): an MP4 of
// the natural size truncated to whole pixels, one frame per source frame (the exact rate; only a
// source that states none, or one outside 1 to 1000 per second, gets 1/expectedFrameRate s)
// counted from the range's start, H.264 High at the average bit rate. No cancel hook.
platform::media::ChunkEncodeRequest encodeRequest(const Source& source, double start, double end,
                                                  const std::filesystem::path& output);

// Cuts `start` to `end` (seconds of the original; the end is clamped to the source's length)
// into `output`, replacing a file there. A range that is 1 ms long or less (or not a number)
// fails with rangeBeyondEndText before anything is created; any other failure removes what
// was written at `output`. Returns `output`.
Result<std::filesystem::path> trim(const Source& source, double start, double end,
                                   const std::filesystem::path& output, const UpscaleCancelFlag& cancel);

}  // namespace tavlen::UpscaleSourceTrimmer
