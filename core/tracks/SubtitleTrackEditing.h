#pragma once
// Cue edits on the original document and its translation companion that keep the
// companion's bookkeeping (cue metadata, translation links, hidden cues) consistent.

#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/tracks/SubtitleCompanion.h"
#include "core/tracks/SubtitleTrack.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavlen::SubtitleTrackEditing {

// A new timing for one cue; word times are relative to the new start.
struct Timing {
    double start = 0;
    double end = 0;
    std::optional<std::vector<SubtitleCueWord>> words;
    friend bool operator==(const Timing&, const Timing&) = default;
};

std::optional<SubtitleTrack> track(const platform::Uuid& cueID, const SubtitleDocumentModel& original,
                                   const SubtitleCompanion& companion);

// Removes the cues from both tracks with their metadata, links and hidden flags.
void removeCues(const std::unordered_set<platform::Uuid>& ids, SubtitleDocumentModel& original,
                SubtitleCompanion& companion);

// Sets the cue's start and end, as given, in whichever track holds it and puts the track
// back in time order. A cue whose length changes keeps its words at their times; a changed
// translation cue with a link is marked as time-edited. An unknown id changes nothing.
void setTime(const platform::Uuid& id, double start, double end, SubtitleDocumentModel& original,
             SubtitleCompanion& companion);

// Moves each cue to its new start (at least 0), keeping its length and words, in whichever
// track holds it; a moved translation cue with a link is marked as time-edited.
void setStarts(const std::unordered_map<platform::Uuid, double>& starts, SubtitleDocumentModel& original,
               SubtitleCompanion& companion);

// Sets start (at least 0), end (at least the start) and words of each cue in whichever
// track holds it; a changed translation cue with a link is marked as time-edited.
void setTimings(const std::unordered_map<platform::Uuid, Timing>& timings, SubtitleDocumentModel& original,
                SubtitleCompanion& companion);

// Replaces the text of the cue in whichever track holds it, carrying its word timings over,
// and marks it as edited by hand (an original cue's metadata, a translation cue's link).
// An unknown id or an unchanged text changes nothing.
void setText(const platform::Uuid& id, const std::string& text, SubtitleDocumentModel& original,
             SubtitleCompanion& companion);

// Inserts a whole cue in time order; refused (nothing changes) unless start < end.
std::optional<platform::Uuid> insertCue(const SubtitleCue& cue, SubtitleTrack into,
                                        SubtitleDocumentModel& original, SubtitleCompanion& companion);

// The companion's bookkeeping, read leniently from its stored form.
std::optional<platform::Uuid> provenanceClipID(const SubtitleCompanion& companion, const platform::Uuid& cueID);
std::vector<platform::Uuid> translationSourceIDs(const SubtitleCompanion& companion, const platform::Uuid& cueID);
bool isHidden(const SubtitleCompanion& companion, const platform::Uuid& cueID);
void setHidden(SubtitleCompanion& companion, const platform::Uuid& cueID, bool hidden);

}  // namespace tavlen::SubtitleTrackEditing
