/*
 * Builds the settings for cues generated from speech and hashes such settings. The factory picks
 * one of two pairs of line-width and reading-speed limits by language code, takes the frame
 * duration and the em width from the caller unchanged, and fixes the timing rules itself. The hash
 * folds in all the fields that the defaulted equality compares, so a field added to the struct
 * belongs in it too.
 */
#include "core/subtitles/SubtitleSegmentationConfig.h"

#include <array>
#include <string_view>

#include "core/subtitles/SubtitleHashing.h"

namespace tavlen {

namespace {

// Languages written in a wide script: compared as whole, case-sensitive codes.
constexpr std::array<std::string_view, 5> kWideScriptLanguages{"zh", "yue", "wuu", "ja", "ko"};

// The match is exact and a missing code counts as not wide: "zh-Hans" or "ZH" would get the limits
// of the other languages.
bool isWideScriptLanguage(const std::optional<std::string>& code) {
    if (!code) return false;
    for (auto c : kWideScriptLanguages)
        if (*code == c) return true;
    return false;
}

}  // namespace

SubtitleSegmentationConfig SubtitleSegmentationConfig::generation(const std::optional<std::string>& languageCode,
                                                                  double frameDuration, double maxLineEms,
                                                                  std::int64_t maxLineCount) {
    const bool wide = isWideScriptLanguage(languageCode);
    SubtitleSegmentationConfig c;
    // A request of 0 or -3 becomes 1 line, and 5 becomes 2.
    c.maxLineCount = clampedLineCount(maxLineCount);
    c.maxLineUnits = wide ? 16 : 21;
    c.maxLineEms = maxLineEms;
    c.minCueDuration = 0.8333333333333334;
    c.maxCueDuration = 7;
    c.maxUnitsPerSecond = wide ? 9 : 10;
    c.pauseThreshold = 0.6;
    c.minClauseDuration = 1.0;
    c.splitsAtClauses = true;
    c.frameDuration = frameDuration;
    // With frames of 0.04 s, gap() gives 0.08 s.
    c.gapFrames = 2;
    c.chainThreshold = 0.5;
    c.trailingHold = 0.5;
    return c;
}

}  // namespace tavlen

std::size_t std::hash<tavlen::SubtitleSegmentationConfig>::operator()(
    const tavlen::SubtitleSegmentationConfig& c) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, c.maxLineCount);
    tavlen::hashCombine(seed, c.maxLineUnits);
    tavlen::hashCombine(seed, c.maxLineEms);
    tavlen::hashCombine(seed, c.minCueDuration);
    tavlen::hashCombine(seed, c.maxCueDuration);
    tavlen::hashCombine(seed, c.maxUnitsPerSecond);
    tavlen::hashCombine(seed, c.pauseThreshold);
    tavlen::hashCombine(seed, c.minClauseDuration);
    tavlen::hashCombine(seed, c.splitsAtClauses);
    tavlen::hashCombine(seed, c.frameDuration);
    tavlen::hashCombine(seed, c.gapFrames);
    tavlen::hashCombine(seed, c.chainThreshold);
    tavlen::hashCombine(seed, c.trailingHold);
    return seed;
}
