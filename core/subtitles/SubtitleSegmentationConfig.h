#pragma once
// The settings that turn timed recognised words into cues (the fields the cue planning reads).
#include <cstdint>
#include <limits>

namespace tavlen {

struct SubtitleSegmentationConfig {
    std::int64_t maxLineCount = 0;       // most lines of a cue
    double maxLineUnits = 0;             // widest line in full-width character units
    double maxLineEms = std::numeric_limits<double>::infinity();  // infinite: no limit
    double minCueDuration = 0;           // seconds
    double maxCueDuration = 0;           // seconds
    double pauseThreshold = 0;           // a longer pause ends a sentence group
    double minClauseDuration = 0;        // shorter clauses do not stand alone
    double trailingHold = 0;             // time a cue may stay after its last word
    bool splitsAtClauses = false;

    friend bool operator==(const SubtitleSegmentationConfig&, const SubtitleSegmentationConfig&) = default;
};

}  // namespace tavlen
