#pragma once
// Turning the recognised words of clip windows into generated cues with their metadata, and
// joining the windows into one document.
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/subtitles/SubtitleCuePlanning.h"
#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/subtitles/SubtitleSegmentationConfig.h"
#include "core/tracks/CueMeta.h"
#include "core/tracks/SubtitleWordPlacement.h"
#include "core/tracks/TimedWord.h"

namespace tavlen {

// The cues made from one window, numbered, with the metadata of each.
struct SegmentedSubtitles {
    std::vector<SubtitleCue> cues;
    std::unordered_map<platform::Uuid, CueMeta> meta;
};

struct GeneratedSubtitles {
    SubtitleDocumentModel document;
    std::unordered_map<platform::Uuid, CueMeta> meta;
};

namespace SubtitleSegmenter {

// The window's words (source time, any order) cut into cues; times are the words' own.
SegmentedSubtitles segment(const std::vector<TimedWord>& words, const SubtitleClipWindow& window,
                           const SubtitleSegmentationConfig& config);
// Appends the cue of the words `range` (not empty) and its metadata; a cue without text is not made.
void makeCue(WordRange range, const Words& words, const SubtitleClipWindow& window,
             const SubtitleSegmentationConfig& config, SegmentedSubtitles& into);
// All windows' cues in one document: overlaps between clips resolved, ordered, timed and
// checked for reading speed.
GeneratedSubtitles assemble(const std::vector<SegmentedSubtitles>& segmented,
                            const std::vector<SubtitleClipWindow>& windows, const SubtitleSegmentationConfig& config);

}  // namespace SubtitleSegmenter
}  // namespace tavlen
