#pragma once
// Recognised words in source time, and the window one clip plays of its source.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/system/Uuid.h"

namespace tavlen {

// One recognised word; `text` as the recogniser gave it (leading space and punctuation kept).
struct TimedWord {
    std::string text;
    double start = 0;  // source seconds
    double end = 0;
    std::optional<double> confidence;

    // "confidence" only when present; numbers that are not finite are written as 0.
    nlohmann::ordered_json toJson() const;
    // Strict: "text", "start" and "end" are required; throws SubtitleDecodingError.
    static TimedWord fromJson(const nlohmann::ordered_json& json, const std::string& keyPath = {});

    friend bool operator==(const TimedWord&, const TimedWord&) = default;
};

// The part of a source asset that one clip plays, and where on the timeline.
struct SubtitleClipWindow {
    platform::Uuid clipID;
    std::string assetFingerprint;
    double sourceStart = 0;
    double sourceEnd = 0;
    double timelineStart = 0;
    double speed = 1;
    std::int64_t laneRank = 0;  // smaller ranks come first when cues tie

    SubtitleClipWindow() = default;
    SubtitleClipWindow(platform::Uuid clip, std::string fingerprint, double srcStart, double srcEnd,
                       double tlStart, double playSpeed, std::int64_t rank)
        : clipID(clip), assetFingerprint(std::move(fingerprint)), sourceStart(srcStart), sourceEnd(srcEnd),
          timelineStart(tlStart), speed(std::max(playSpeed, 0.001)), laneRank(rank) {}

    double timelineTime(double sourceTime) const { return timelineStart + (sourceTime - sourceStart) / speed; }
    double timelineEnd() const { return timelineTime(sourceEnd); }

    friend bool operator==(const SubtitleClipWindow&, const SubtitleClipWindow&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::TimedWord> {
    std::size_t operator()(const tavlen::TimedWord& w) const noexcept;
};

template <>
struct std::hash<tavlen::SubtitleClipWindow> {
    std::size_t operator()(const tavlen::SubtitleClipWindow& w) const noexcept;
};
