#pragma once
// Cutting timed recognised words into cues for generated subtitles: sentence groups, clauses,
// merging of clauses that are too short, greedy line filling and a balanced split of runs that
// are too long for one cue.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/subtitles/SubtitleCutCandidates.h"
#include "core/subtitles/SubtitleSegmentationConfig.h"

namespace tavlen {

namespace SpeechTranscript {

// Groups end after a sentence mark (not after a dotted acronym) or before a pause longer than
// pauseThreshold.
std::vector<SubtitleSegmenter::Words> sentenceGroups(const SubtitleSegmenter::Words& words, double pauseThreshold);

}  // namespace SpeechTranscript

namespace SubtitleSegmenter {

using Ranges = std::vector<WordRange>;
using Config = SubtitleSegmentationConfig;

struct SplitModel {
    std::vector<std::size_t> positions;
    std::vector<std::vector<bool>> feasible;
    std::vector<std::vector<double>> units;
    std::vector<std::vector<double>> penalty;
    std::vector<double> cutCost;
};

struct SplitResult {
    std::vector<std::size_t> cuts;  // inner cut positions, ascending
    double cost = 0;
};

// The cues of one sentence group; followingStart is when whatever follows the group begins.
Ranges cueRanges(const Words& words, const Config& config, double followingStart);
// The lines of a cue, balanced when it takes two lines; nullopt when the words do not fit.
std::optional<std::vector<std::string>> twoLineText(WordRange range, const Words& words, const Config& config);

Ranges clauseRanges(const Words& words);
bool isTooShort(WordRange range, const Words& words, const Config& config, double followingStart);
Ranges mergingShortClauses(Ranges clauses, const Words& words, const Config& config, double followingStart);
std::optional<std::vector<std::string>> lines(WordRange range, const Words& words, const Config& config);
bool fits(WordRange range, const Words& words, const Config& config);
std::size_t minimumCueCount(WordRange range, const Words& words, const Config& config);
double shortPenalty(WordRange range, const Words& words, const Config& config, double followingStart);
SplitModel splitModel(const std::vector<std::size_t>& positions, const Words& words, const Config& config,
                      double followingStart);
std::optional<SplitResult> bestSplit(std::size_t cueCount, double targetUnits, const SplitModel& model);
Ranges splitRange(WordRange range, const Words& words, const CutSet& candidates, const Config& config,
                  double followingStart);

}  // namespace SubtitleSegmenter
}  // namespace tavlen
