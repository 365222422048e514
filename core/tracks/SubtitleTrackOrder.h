#pragma once
// The procedures the cue edits share: finding a cue, the stable time-order sort, the
// insertion position, the original cue a translation cue belongs to, and keeping words in place.
#include "core/subtitles/SubtitleDocumentModel.h"

namespace tavlen::SubtitleTrackOrder {

SubtitleCue* find(SubtitleDocumentModel& doc, const platform::Uuid& id);
const SubtitleCue* find(const SubtitleDocumentModel& doc, const platform::Uuid& id);
// Stable sort by start, then 1...n.
void sortByTime(SubtitleDocumentModel& doc);
// In front of the first cue that starts strictly later, then 1...n.
void insertInOrder(SubtitleDocumentModel& doc, SubtitleCue cue);
// The original cue overlapping [start, end] longest, the earlier one on a tie; none without overlap.
const SubtitleCue* bestOverlap(const SubtitleDocumentModel& original, double start, double end);
// After the cue's times changed from (oldStart, oldEnd): a cue that only moved carries its
// words along; one whose length changed keeps them at their absolute times.
void keepWordsInPlace(SubtitleCue& cue, double oldStart, double oldEnd);

}  // namespace tavlen::SubtitleTrackOrder
