/*
 * Lays one clip into a composition track in order: a gap up to its place, the held first frame,
 * the live source window scaled for speed, then the held last frame. Source times and timeline
 * times differ by the clip's speed, and the pieces translate source times into the times of the
 * track they read. Optimized chunks are used when they cover the whole window; if inserting them
 * fails, the body is laid again from the source track.
 */
#include "Tavlen/media/composition/CompositionClipInsert.h"

#include <algorithm>
#include <cmath>

namespace tavlen::CompositionClipInsert {

using platform::media::MediaTimeRange;

namespace {
const MediaTime kTick = MediaTime::tick();

// The tolerance of one tick keeps rounding from seconds from producing a sliver of empty range
// between touching clips.
bool beyondEnd(const CompositionTrack& t, MediaTime at) { return at > t.end() + kTick; }

void fillTo(CompositionTrack& t, double seconds) {
    const MediaTime at = MediaTime::fromSeconds(std::max(seconds, 0.0));
    if (beyondEnd(t, at)) t.insertEmptyTimeRange({t.end(), at - t.end()});
}

// Never lies before the track's end, so new media is appended and doesn't split what is already
// there.
MediaTime insertionPoint(const CompositionTrack& t, double seconds) {
    const MediaTime at = MediaTime::fromSeconds(std::max(seconds, 0.0));
    return beyondEnd(t, at) ? at : t.end();
}

// A held frame: one frame of the piece's track stretched over `length` seconds.
void holdFrame(CompositionTrack& into, const Piece& p, double sourceTime, double frame, double at, double length) {
    const MediaTime point = insertionPoint(into, at);
    // Piece time is source time less the offset: source time 12.5 in the chunk with offset 10
    // reads from 2.5.
    const double from = std::max(sourceTime - p.offset, 0.0);
    const double available = std::max(p.track->end() - from, 0.0);
    const double f = std::min(frame, available);
    if (f > 0 && into.insertTimeRange(from, f, p.track, point)) {
        into.scaleTimeRange({point, MediaTime::fromSeconds(f)}, MediaTime::fromSeconds(length));
    } else {
        // When no frame can be inserted, an empty range of the same length keeps the following
        // media in its place.
        fillTo(into, point.seconds() + length);
    }
}

// The live window from the pieces at `start`; false when an insertion failed or fell short.
bool insertBody(CompositionTrack& into, const std::vector<Piece>& list, double srcStart, double srcEnd, MediaTime start) {
    // `p` walks through source time while `at` follows the track's real end, so rounded piece
    // lengths don't open gaps. A window from 8 to 23 over chunks is laid as 8–10, 10–20 and 20–23.
    double p = srcStart;
    MediaTime at = start;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Piece& piece = list[i];
        // The last piece runs to the end of the window even if that lies slightly past what it
        // covers, because the choice of chunks ignores the final millisecond.
        const double segEnd = i + 1 == list.size() ? srcEnd : std::min(piece.coversEnd, srcEnd);
        const double length = segEnd - p;
        if (!(length > 0)) continue;
        if (!into.insertTimeRange(std::max(p - piece.offset, 0.0), length, piece.track, at)) return false;
        at = into.end();
        p = segEnd;
    }
    return p >= srcEnd - 1e-9;
}
}  // namespace

// Chunk i covers source seconds 10i to 10i + 10. A window of 15 s from 8 needs chunks 0 to 2; one
// of 10 s from 0 needs only chunk 0, since the millisecond taken off keeps an end on a boundary
// from asking for chunk 1. A single missing chunk rejects the whole set.
std::optional<std::vector<Piece>> pieces(const ChunkTracks* chunks, double start, double length) {
    if (!chunks || chunks->empty()) return std::nullopt;
    const int first = static_cast<int>(std::floor(std::max(start, 0.0) / 10));
    const int last = std::max(first, static_cast<int>(std::floor(std::max(start + length - 0.001, 0.0) / 10)));
    std::vector<Piece> out;
    for (int i = first; i <= last; ++i) {
        auto it = chunks->find(i);
        if (it == chunks->end() || !it->second) return std::nullopt;
        out.push_back({it->second, 10.0 * i, 10.0 * i, 10.0 * i + 10});
    }
    return out;
}

const Piece* piece(const std::vector<Piece>& list, double t) {
    if (list.empty()) return nullptr;
    for (const Piece& p : list)
        if (p.coversStart <= t && t < p.coversEnd) return &p;
    return &list.back();
}

double frameDuration(const SourceTrack& track) {
    return track.minFrameDuration > 0 && std::isfinite(track.minFrameDuration) ? track.minFrameDuration : 1.0 / 30;
}

MediaTime trackEnd(const CompositionTrack& track) { return track.end(); }

void trimTracks(Composition& composition, MediaTime after) {
    for (CompositionTrack* t : composition.tracks())
        if (t->end() > after) t->removeTimeRange({after, t->end() - after});
}

TrackRef insert(const TrackRef& source, const ChunkTracks* chunks, const EditClip& clip, CompositionTrack& into,
                double& end, double placeTime, bool useClipStart) {
    if (!source) return nullptr;
    double trackStart = std::max(source->start, 0.0), trackEndTime = source->end();
    if (!std::isfinite(trackEndTime)) {
        // The track states no length: the probed one, else what the clip knows of its media.
        const double D = clip.info ? clip.info->duration : clip.audioAssetDuration ? *clip.audioAssetDuration : clip.sourceDuration;
        trackStart = 0;
        trackEndTime = std::max(D, 0.0);
    }
    // A source whose length is only known from the clip: insertions check against that.
    TrackRef src = source;
    if (!std::isfinite(source->end())) {
        // The given track is const and may be shared, so the finite range goes into a copy.
        auto copy = std::make_shared<SourceTrack>(*source);
        copy->start = trackStart;
        copy->duration = trackEndTime - trackStart;
        src = copy;
    }
    const double sp = clip.effectiveSpeed();
    const double place = useClipStart ? clip.timelineStart : placeTime;
    // Holds are timeline seconds, so they are multiplied by the speed to get source seconds. With
    // source start 4, length 10, speed 2, a head of 0.5 and a tail of 0.25, the live window starts
    // at 5 and lasts 8.5, and the clip ends 5 s after its place.
    const double srcIn = std::max(clip.sourceStart + clip.renderHoldHead * sp, trackStart);
    const double srcLen = clip.sourceDuration - sp * (clip.renderHoldHead + clip.renderHoldTail);
    if (trackEndTime - srcIn <= 0.01 || srcLen <= 0.01) return nullptr;
    const double len = std::min(trackEndTime - srcIn, srcLen);
    const double clipEnd = place + clip.sourceDuration / sp;

    const Piece sourcePiece{src, 0, 0, std::max(trackEndTime, srcIn + len)};
    std::vector<Piece> list = pieces(chunks, srcIn, len).value_or(std::vector<Piece>{sourcePiece});
    const bool sourceOnly = list.size() == 1 && list.front().track == src;
    const bool isVideo = src->isVideo;
    fillTo(into, place);

    double cursor = place;
    if (clip.renderHoldHead > 0.0005) {
        if (isVideo) {
            const Piece* p = piece(list, srcIn);
            holdFrame(into, p ? *p : sourcePiece, srcIn, frameDuration(*(p ? p->track : src)), place, clip.renderHoldHead);
        } else {
            // Sound has no frame to hold, so the head stays empty.
            fillTo(into, place + clip.renderHoldHead);
        }
        cursor = place + clip.renderHoldHead;
    }

    const MediaTime bodyStart = insertionPoint(into, cursor);
    const double srcStart = std::max(srcIn, 0.0);
    if (!insertBody(into, list, srcStart, srcStart + len, bodyStart)) {
        // If the source track itself was what failed, there is nothing left to fall back on.
        if (sourceOnly) return nullptr;
        // Removes the part already laid from chunks, but not the held head before it, so the
        // second attempt starts at the same point.
        if (into.end() > bodyStart) into.removeTimeRange({bodyStart, into.end() - bodyStart});
        list = {sourcePiece};
        if (!insertBody(into, list, srcStart, srcStart + len, bodyStart)) return nullptr;
    }
    // Scaling waits until the whole body is in, so all its pieces are stretched as one range: 8.5
    // s at speed 2 become 4.25 s.
    if (std::fabs(clip.speed - 1) > 0.001)
        into.scaleTimeRange({bodyStart, MediaTime::fromSeconds(len)}, MediaTime::fromSeconds(std::max(len / sp, 0.0)));

    if (isVideo && clip.renderHoldTail > 0.0005) {
        const double f1 = frameDuration(*list.back().track);
        // The last frame begins one frame before the window's end: at 25 frames a second, a window
        // ending at 13.5 gives 13.46.
        const double t = std::max(srcIn, srcIn + len - f1);
        const Piece* p = piece(list, t);
        const Piece& tailPiece = p ? *p : list.back();
        // Measured from the clip's end and not taken from the hold's own length, so a source that
        // ran out early is covered too. In the example above the body ends at 4.75 and the tail is
        // 0.25; with 1 s of source less it would be 0.75.
        const double tail = clipEnd - (cursor + len / sp);
        if (tail > 0.0005) holdFrame(into, tailPiece, t, frameDuration(*tailPiece.track), cursor + len / sp, tail);
    }
    end = clipEnd;
    return list.front().track;
}

}  // namespace tavlen::CompositionClipInsert
