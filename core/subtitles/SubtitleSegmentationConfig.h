#pragma once
// The settings that turn timed recognised words into cues: line and cue limits, sentence and
// clause cuts, and the spacing of cues in time.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace tavlen {

struct SubtitleSegmentationConfig {
    std::int64_t maxLineCount = 0;       // most lines of a cue
    double maxLineUnits = 0;             // widest line in full-width character units
    double maxLineEms = std::numeric_limits<double>::infinity();  // infinite: no limit
    double minCueDuration = 0;           // seconds
    double maxCueDuration = 0;           // seconds
    double maxUnitsPerSecond = 0;        // faster cues get the reading-speed warning
    double pauseThreshold = 0;           // a longer pause ends a sentence group
    double minClauseDuration = 0;        // shorter clauses do not stand alone
    bool splitsAtClauses = false;
    double frameDuration = 0;            // one timeline frame, seconds
    std::int64_t gapFrames = 0;          // frames left between chained cues
    double chainThreshold = 0;           // a shorter gap to the next cue is closed to `gap`
    double trailingHold = 0;             // time a cue may stay after its last word

    // The time kept free between two chained cues or cues of different clips.
    double gap() const { return frameDuration * static_cast<double>(gapFrames); }

    // Identifies this rule set in the generation record of generated subtitles.
    static constexpr std::int64_t version = 3;
    struct LineCountRange {
        std::int64_t lower;
        std::int64_t upper;  // inclusive
    };
    static constexpr LineCountRange lineCountRange{1, 2};
    static std::int64_t clampedLineCount(std::int64_t requested) { return requested < 2 ? 1 : 2; }

    // The settings of subtitles generated from speech. `languageCode` is the bare language
    // part of the recognition locale; wide-script languages take shorter, slower lines.
    static SubtitleSegmentationConfig generation(const std::optional<std::string>& languageCode,
                                                 double frameDuration, double maxLineEms,
                                                 std::int64_t maxLineCount);

    friend bool operator==(const SubtitleSegmentationConfig&, const SubtitleSegmentationConfig&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleSegmentationConfig> {
    std::size_t operator()(const tavlen::SubtitleSegmentationConfig& c) const noexcept;
};
