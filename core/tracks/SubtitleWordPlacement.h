#pragma once
// Giving recognised words to the clip window that plays their speech, and placing them on the
// timeline.
#include <vector>

#include "core/subtitles/SubtitleCutCandidates.h"
#include "core/tracks/TimedWord.h"

namespace tavlen::SubtitleSegmenter {

// The words whose speech centre lies in the window's source range, clipped to it, in source time.
std::vector<TimedWord> attributeWords(const std::vector<TimedWord>& words, const SubtitleClipWindow& window);
// The window's words in order of their attributed starts, with timeline times.
Words placeWords(const std::vector<TimedWord>& words, const SubtitleClipWindow& window);

}  // namespace tavlen::SubtitleSegmenter
