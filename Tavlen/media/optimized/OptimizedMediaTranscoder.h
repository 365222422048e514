#pragma once
// Makes the proxy chunks of the optimized media cache: a loaded source is cut on the 10-second
// grid and each chunk re-encoded on its own (H.264 High, a keyframe at least every half second,
// no frame reordering, source timestamps and display transform kept, no audio), then committed
// to the store. Stateless; the failure texts are diagnostics, never shown to the user.
#include "Tavlen/media/optimized/OptimizedMediaStore.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace tavlen {

namespace OptimizedMediaTranscoder {

// The cancel flag of one generation of a project's optimized-media work: set once, never set
// back; read once per frame.
struct CancelFlag {
    std::atomic<bool> cancelled{false};
};

struct Source {
    std::filesystem::path url;
    double naturalWidth = 0, naturalHeight = 0;
    double a = 1, b = 0, c = 0, d = 1;  // the display transform, translation dropped
    double nominalFrameRate = 0;
    double duration = 0;
    OptimizedMediaStore::SourceIdentity identity;
};

struct Failure {
    enum class Kind { unsupportedSource, readerFailed, writerFailed, noVideoTrack, cancelled };
    Kind kind = Kind::readerFailed;
    std::string text;
    bool operator==(const Failure&) const = default;
};

template <typename T>
using Result = std::variant<T, Failure>;

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// Halved once when the longer side exceeds 2560, then even and at least 2.
Size targetSize(double naturalWidth, double naturalHeight);
// 12 Mbit/s for 1920 × 1080, in proportion to the pixels, within 2 to 40 Mbit/s.
std::int64_t averageBitRate(int width, int height);
// "10-bit" for more than 8 bits per component, "HDR (<transfer>)" for HLG or PQ; nothing else.
std::optional<std::string> unsupportedReason(int bitsPerComponent, const std::string& transfer);

// Blocking: run it off the main thread (the coordinator awaits it through a media-read queue).
Result<Source> loadSource(const std::filesystem::path& url);

struct Limits {
    // The capacity the store evicts down to after the commit.
    std::int64_t capacityBytes = OptimizedMediaStore::defaultCapacityBytes;
    // One step of a chunk (a frame read, encoded or written, the file finished) that takes
    // longer gives the chunk up, so that one stuck file cannot hold the shared queue.
    std::chrono::milliseconds stepLimit{10'000};
};

// Blocking, on the proxy media-read queue. The temporary file is removed after every outcome.
Result<std::filesystem::path> transcode(const Source& source, std::int64_t chunk,
                                        const CancelFlag& cancel, const Limits& limits);

}  // namespace OptimizedMediaTranscoder

}  // namespace tavlen
