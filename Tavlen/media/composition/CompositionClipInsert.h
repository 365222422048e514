#pragma once
// Puts one clip's media into a composition track: the gap before it as an empty range, its
// held first and last frames, its live source window (from optimized-media chunks where all
// of them exist, else from the source track) and its speed; plus the track utilities.
#include "model/timeline/EditClip.h"
#include "platform/media/Composition.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tavlen {

namespace CompositionClipInsert {

using platform::media::Composition;
using platform::media::CompositionTrack;
using platform::media::MediaTime;
using platform::media::SourceTrack;
using TrackRef = std::shared_ptr<const SourceTrack>;
using ChunkTracks = std::map<int, TrackRef>;

struct Piece {
    TrackRef track;
    double offset = 0;  // the source time at which the track's time 0 lies
    double coversStart = 0, coversEnd = 0;
    friend bool operator==(const Piece&, const Piece&) = default;
};

// The chunk pieces of a source window, or none when a chunk is missing or there are none.
std::optional<std::vector<Piece>> pieces(const ChunkTracks* chunks, double start, double length);
// The first piece covering t, else the last; none for an empty list.
const Piece* piece(const std::vector<Piece>& pieces, double t);
double frameDuration(const SourceTrack& track);
MediaTime trackEnd(const CompositionTrack& track);
void trimTracks(Composition& composition, MediaTime after);

// Appends the clip at `place` (or its own timelineStart when useClipStart). Returns the track
// of the first piece used, and writes the clip's end on the timeline to `end`; none (end
// unchanged) when nothing was inserted.
TrackRef insert(const TrackRef& source, const ChunkTracks* chunks, const EditClip& clip, CompositionTrack& into,
                double& end, double place, bool useClipStart);

}  // namespace CompositionClipInsert

}  // namespace tavlen
