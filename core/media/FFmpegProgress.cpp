/*
 * Turns the text ffmpeg prints while it works into one running record and derives progress figures
 * from it. Chunks of any size go to consume, which joins them into whole lines in a buffer;
 * handleLine then writes each key it knows into the record. The record carries over from block to
 * block, so a key that is missing in one block keeps its last value. Fraction and remaining time
 * are computed from that record and give nothing until the values they need have arrived.
 */
#include "core/media/FFmpegProgress.h"

#include "core/media/TextScan.h"
#include "core/subtitles/Timecode.h"
#include "platform/text/Spaces.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

std::optional<double> FFmpegProgress::fraction(double duration) const {
    // Written as !(duration > 0) so that a NaN duration is refused together with zero and negative
    // ones.
    if (!(duration > 0) || !outTimeSeconds) return std::nullopt;
    const double ratio = *outTimeSeconds / duration;
    // An endless duration over an endless time: nothing is known, so nothing is done yet.
    if (std::isnan(ratio)) return 0.0;
    return std::clamp(ratio, 0.0, 1.0);
}

std::optional<double> FFmpegProgress::remainingSeconds(double duration) const {
    // A speed of 0.01 or less counts as stalled, as dividing by it would give a huge, useless
    // estimate. With 100 s of media, 40 s done and speed 2, the answer is 60 / 2 = 30 s.
    if (!(duration > 0) || !outTimeSeconds || !speed || !(*speed > 0.01)) return std::nullopt;
    double toGo = duration - *outTimeSeconds;
    return toGo > 0 ? toGo / *speed : 0.0;
}

bool FFmpegProgressParser::consume(std::string_view chunk) {
    bool completed = false;
    while (!chunk.empty()) {
        std::size_t nl = chunk.find('\n');
        std::string_view piece = nl == std::string_view::npos ? chunk : chunk.substr(0, nl);
        if (!discardingLongLine_) {
            // Once a line passes the limit, its later pieces are ignored too, until a newline ends
            // it and normal reading resumes.
            if (buffer_.size() + piece.size() > kMaxPendingBytes) {
                buffer_.clear();
                discardingLongLine_ = true;
            } else {
                buffer_.append(piece);
            }
        }
        // The tail without a newline stays in the buffer and is completed by the next chunk.
        if (nl == std::string_view::npos) break;
        // handleLine has to stand on the left of ||: the other way round, lines after the first
        // completed block would be skipped unread.
        if (!discardingLongLine_) completed = handleLine(buffer_) || completed;
        buffer_.clear();
        discardingLongLine_ = false;
        chunk.remove_prefix(nl + 1);
    }
    return completed;
}

bool FFmpegProgressParser::handleLine(std::string_view line) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view key = platform::text::trimHorizontalSpace(line.substr(0, eq));
    std::string_view value = platform::text::trimHorizontalSpace(line.substr(eq + 1));
    if (value == "N/A") return false;

    if (key == "out_time_us" || key == "out_time_ms") {
        // ffmpeg writes microseconds under both keys.
        if (auto v = TextScan::parseDouble(value)) progress_.outTimeSeconds = *v / 1'000'000.0;
    } else if (key == "out_time") {
        if (!progress_.outTimeSeconds) {
            std::string text(value);
            std::size_t dot = text.find('.');
            // Cuts the fraction to three digits before parsing: "00:00:05.123456" becomes
            // "00:00:05.123".
            if (dot != std::string::npos && text.size() - dot - 1 > 3) text.resize(dot + 4);
            if (auto v = Timecode::parse(text)) progress_.outTimeSeconds = *v;
        }
    } else if (key == "total_size") {
        if (auto v = TextScan::parseInt64(value)) progress_.totalSize = *v;
    } else if (key == "frame") {
        if (auto v = TextScan::parseInt64(value)) progress_.frame = *v;
    } else if (key == "speed") {
        std::string_view v = value;
        if (!v.empty() && v.back() == 'x') v.remove_suffix(1);
        if (auto s = TextScan::parseDouble(v)) progress_.speed = *s;
    } else if (key == "progress") {
        if (value == "end") progress_.finished = true;
        // Any value of this key ends a block, so callers get true for running blocks as well as
        // for the last one.
        return true;
    }
    return false;
}

}  // namespace tavlen

std::size_t std::hash<tavlen::FFmpegProgress>::operator()(const tavlen::FFmpegProgress& p) const noexcept {
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    // An absent value mixes in a constant of its own, so the hash is defined for a record that is
    // still empty.
    mix(p.outTimeSeconds ? std::hash<double>()(*p.outTimeSeconds) : 1);
    mix(p.speed ? std::hash<double>()(*p.speed) : 2);
    mix(p.totalSize ? std::hash<std::int64_t>()(*p.totalSize) : 3);
    mix(p.frame ? std::hash<std::int64_t>()(*p.frame) : 4);
    mix(p.finished ? 5 : 6);
    return h;
}
