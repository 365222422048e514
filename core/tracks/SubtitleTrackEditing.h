#pragma once
// Cue edits of either subtitle track that keep numbering, time order, word timings, cue
// metadata, translation links and hidden cues consistent. Each finds a cue in the original
// first, then in the translation; refusals show only as an absent or false result.

#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/tracks/SubtitleCompanion.h"
#include "core/tracks/SubtitleTrack.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavlen::SubtitleTrackEditing {

// A new timing for one cue; word times are relative to the new start.
struct Timing {
    double start = 0;
    double end = 0;
    std::optional<std::vector<SubtitleCueWord>> words;  // none clears them
    friend bool operator==(const Timing&, const Timing&) = default;
};

std::optional<SubtitleTrack> track(const platform::Uuid& cueID, const SubtitleDocumentModel& original,
                                   const SubtitleCompanion& companion);

// Sets the cue's start and end as given and puts its track back in time order. A cue whose
// length changes keeps its words at their times; a changed translation cue's link is marked
// time-edited; the translation does not follow an original cue. Callers that take times from
// outside check them first (see timesAreUsable).
void setTime(const platform::Uuid& id, double start, double end, SubtitleDocumentModel& original,
             SubtitleCompanion& companion);

// Replaces the text, carrying the word timings over, and marks the cue as edited by hand
// (an original cue's metadata, a translation cue's link). An unchanged text changes nothing.
void setText(const platform::Uuid& id, const std::string& text, SubtitleDocumentModel& original,
             SubtitleCompanion& companion);
// setText of each (id, text) in turn, the cues found through one index of each track instead
// of a search per cue: a rewrite of every line costs the lines, not their square.
void setTexts(const std::vector<std::pair<platform::Uuid, std::string>>& texts, SubtitleDocumentModel& original,
              SubtitleCompanion& companion);

// Removes the cues from both tracks with their metadata, links and hidden flags; a
// translation left without cues becomes none.
void removeCues(const std::unordered_set<platform::Uuid>& ids, SubtitleDocumentModel& original,
                SubtitleCompanion& companion);

// Inserts an empty cue of the given duration at max(time, 0); refused when duration <= 0.
std::optional<platform::Uuid> insertCue(double time, double duration, const platform::Uuid& id, SubtitleTrack into,
                                        SubtitleDocumentModel& original, SubtitleCompanion& companion);
// Inserts a whole cue in time order; refused (nothing changes) unless start < end.
std::optional<platform::Uuid> insertCue(const SubtitleCue& cue, SubtitleTrack into, SubtitleDocumentModel& original,
                                        SubtitleCompanion& companion);

// Moves each cue to its new start (at least 0), keeping its length and words, in both tracks.
void setStarts(const std::unordered_map<platform::Uuid, double>& starts, SubtitleDocumentModel& original,
               SubtitleCompanion& companion);
// Sets start (at least 0), end (at least the start) and words of each cue in both tracks.
void setTimings(const std::unordered_map<platform::Uuid, Timing>& timings, SubtitleDocumentModel& original,
                SubtitleCompanion& companion);

// Splits the cue at a time strictly inside it; the second half gets newID. With texts, the
// halves take them and the word timings are divided between them.
bool splitCue(const platform::Uuid& id, double at, const platform::Uuid& newID,
              const std::optional<std::pair<std::string, std::string>>& texts, SubtitleDocumentModel& original,
              SubtitleCompanion& companion);
// Merges at least two cues of one track into the first of them (in document order). A merge
// whose joined text would hold more than a project's bound of characters (TextLimit.h) is
// refused too: it would open again cut.
bool mergeCues(const std::unordered_set<platform::Uuid>& ids, SubtitleDocumentModel& original,
               SubtitleCompanion& companion);
// The characters of the text a merge of these cues joins, or nothing when they are no merge
// (fewer than two cues of one track).
std::optional<std::size_t> mergedCharacters(const std::unordered_set<platform::Uuid>& ids,
                                            const SubtitleDocumentModel& original, const SubtitleCompanion& companion);

// Whether times that come from outside (AI tools, pasted payloads) may be stored as a cue's:
// finite, a start not below 0 and an end after the start.
bool timesAreUsable(double start, double end);

}  // namespace tavlen::SubtitleTrackEditing
