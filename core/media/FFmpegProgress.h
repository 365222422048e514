#pragma once
// ffmpeg's "-progress" output (key=value lines, one block per period ending in a
// "progress" line) turned into one running record.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

struct FFmpegProgress {
    std::optional<double> outTimeSeconds;
    std::optional<double> speed;
    std::optional<std::int64_t> totalSize;
    std::optional<std::int64_t> frame;
    bool finished = false;

    bool operator==(const FFmpegProgress&) const = default;

    // Share of `duration` reached, clamped to 0...1; nothing without a duration or time.
    std::optional<double> fraction(double duration) const;
    // Wall-clock seconds still to go at the current speed.
    std::optional<double> remainingSeconds(double duration) const;
};

class FFmpegProgressParser {
public:
    // Longest unfinished line kept; a longer one cannot be a progress line and is dropped so
    // that output without newlines cannot grow memory.
    static constexpr std::size_t kMaxPendingBytes = 64 * 1024;

    // Feeds the next chunk; true when it completed at least one "progress" line.
    bool consume(std::string_view chunk);

    const FFmpegProgress& progress() const { return progress_; }
    const std::string& buffer() const { return buffer_; }

private:
    bool handleLine(std::string_view line);

    FFmpegProgress progress_;
    std::string buffer_;
    bool discardingLongLine_ = false;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::FFmpegProgress> {
    std::size_t operator()(const tavlen::FFmpegProgress& p) const noexcept;
};
