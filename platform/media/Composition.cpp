/*
 * Edits a track's list of time-mapped segments and looks segments up by time. The list is kept in
 * order of target time, and the lookup and the end of the track both depend on that order. An edit
 * first cuts segments at the borders of its range, so that each one lies wholly inside or outside
 * it, then inserts, drops or rescales whole segments and shifts the later ones. The composition
 * owns its tracks, hands out pointers to them and takes its length from the longest.
 */
#include "platform/media/Composition.h"

#include <algorithm>

namespace platform::media {

MediaTime CompositionTrack::end() const {
    return segments_.empty() ? MediaTime{0} : segments_.back().target.end();
}

// Binary search for the first segment ending after t, so a time on a boundary belongs to the later
// segment: with ends at 600 and 1200, t = 600 finds the second. The pointer goes stale with the
// next edit of the track.
const CompositionSegment* CompositionTrack::segment(MediaTime t) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                               [](MediaTime v, const CompositionSegment& s) { return v < s.target.end(); });
    if (it == segments_.end() || !it->target.contains(t)) return nullptr;
    return &*it;
}

void CompositionTrack::splitAt(MediaTime t) {
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        CompositionSegment& s = segments_[i];
        // A time on an existing boundary needs no cut; cutting there would leave a segment of zero
        // length.
        if (!(s.target.start < t && t < s.target.end())) continue;
        CompositionSegment tail = s;
        // Source time is shared out in proportion to target time: 4 s of source from 2 s, shown
        // over 600 ticks and cut at 150, gives a head of 1 s and a tail of 3 s starting at 3 s.
        const double f = static_cast<double>((t - s.target.start).value) / static_cast<double>(s.target.duration.value);
        const double headSource = s.sourceDuration * f;
        tail.sourceStart = s.sourceStart + headSource;
        tail.sourceDuration = s.sourceDuration - headSource;
        // The tail has to be worked out before the head is shortened below, since it reads the old
        // end.
        tail.target = {t, s.target.end() - t};
        s.sourceDuration = headSource;
        s.target.duration = t - s.target.start;
        // Inserting may move the vector's storage and leave s dangling, hence the return straight
        // after.
        segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
        return;
    }
}

namespace {
// Expects a boundary at the new segment's start, as a segment straddling it would be left
// overlapping. A segment already starting there moves later, behind the new one.
void insertSegment(std::vector<CompositionSegment>& segments, CompositionSegment segment) {
    const MediaTime at = segment.target.start;
    auto it = std::find_if(segments.begin(), segments.end(),
                           [&](const CompositionSegment& s) { return s.target.start >= at; });
    for (auto later = it; later != segments.end(); ++later) later->target.start = later->target.start + segment.target.duration;
    segments.insert(it, std::move(segment));
}
}  // namespace

void CompositionTrack::insertEmptyTimeRange(MediaTimeRange range) {
    if (range.duration.value <= 0) return;
    const MediaTime e = end();
    if (range.start > e) {
        // An insertion past the end first needs the gap up to it.
        segments_.push_back({nullptr, 0, 0, {e, range.start - e}});
    }
    splitAt(range.start);
    insertSegment(segments_, {nullptr, 0, 0, range});
}

bool CompositionTrack::insertTimeRange(double sourceStart, double sourceDuration,
                                       std::shared_ptr<const SourceTrack> source, MediaTime at) {
    // Written as a negated comparison so that a NaN duration is refused too. Inserting exactly at
    // the end appends.
    if (!source || !(sourceDuration > 0) || at.value < 0 || at > end()) return false;
    // A small slack covers rounding to the 1/600 s grid at both ends of the source.
    const double slack = 1.0 / MediaTime::timescale;
    if (sourceStart < source->start - slack || sourceStart + sourceDuration > source->end() + slack) return false;
    const MediaTime duration = MediaTime::fromSeconds(sourceDuration);
    // A stretch too short for one tick is refused here, before the split, so the track is still
    // untouched.
    if (duration.value <= 0) return false;
    splitAt(at);
    insertSegment(segments_, {std::move(source), sourceStart, sourceDuration, {at, duration}});
    return true;
}

void CompositionTrack::scaleTimeRange(MediaTimeRange range, MediaTime duration) {
    if (range.duration.value <= 0 || duration.value < 0) return;
    splitAt(range.start);
    splitAt(range.end());
    // Only target times change below; the source ranges stay, which is what alters the playing
    // rate.
    const double factor = static_cast<double>(duration.value) / static_cast<double>(range.duration.value);
    MediaTime cursor = range.start;
    std::int64_t consumed = 0;  // scaled ticks handed out so far, so rounding never drifts
    double exact = 0;
    std::int64_t shift = duration.value - range.duration.value;
    std::vector<CompositionSegment> kept;
    kept.reserve(segments_.size());
    for (CompositionSegment s : segments_) {
        if (s.target.start >= range.start && s.target.end() <= range.end()) {
            exact += static_cast<double>(s.target.duration.value) * factor;
            // Rounding the running total keeps the sum right: three segments of 100 ticks scaled
            // from 300 to 100 end at 33, 67 and 100, so they last 33, 34 and 33.
            const std::int64_t upTo = std::llround(exact);
            s.target = {cursor, {upTo - consumed}};
            consumed = upTo;
            cursor = s.target.end();
            // Segments rounded down to nothing are dropped, and so is the whole range when the new
            // duration is 0.
            if (s.target.duration.value > 0) kept.push_back(s);
        } else {
            if (s.target.start >= range.end()) s.target.start = s.target.start + MediaTime{shift};
            kept.push_back(s);
        }
    }
    segments_ = std::move(kept);
}

void CompositionTrack::removeTimeRange(MediaTimeRange range) {
    if (range.duration.value <= 0) return;
    splitAt(range.start);
    splitAt(range.end());
    std::vector<CompositionSegment> kept;
    for (CompositionSegment s : segments_) {
        if (s.target.start >= range.start && s.target.end() <= range.end()) continue;
        if (s.target.start >= range.end()) s.target.start = s.target.start - range.duration;
        kept.push_back(s);
    }
    segments_ = std::move(kept);
}

CompositionTrack& Composition::addTrack(bool isVideo) {
    // Tracks are held by pointer, so the returned reference survives later growth of the vector.
    // Identifiers only count up, so a removed track's number is not given out again.
    tracks_.push_back(std::make_unique<CompositionTrack>(nextID_++, isVideo));
    return *tracks_.back();
}

void Composition::removeTrack(int trackID) {
    std::erase_if(tracks_, [&](const auto& t) { return t->trackID() == trackID; });
}

const CompositionTrack* Composition::track(int trackID) const {
    for (const auto& t : tracks_)
        if (t->trackID() == trackID) return t.get();
    return nullptr;
}

CompositionTrack* Composition::track(int trackID) {
    for (auto& t : tracks_)
        if (t->trackID() == trackID) return t.get();
    return nullptr;
}

std::vector<const CompositionTrack*> Composition::tracks() const {
    std::vector<const CompositionTrack*> out;
    for (const auto& t : tracks_) out.push_back(t.get());
    return out;
}

std::vector<CompositionTrack*> Composition::tracks() {
    std::vector<CompositionTrack*> out;
    for (auto& t : tracks_) out.push_back(t.get());
    return out;
}

MediaTime Composition::duration() const {
    MediaTime d{0};
    for (const auto& t : tracks_) d = std::max(d, t->end());
    return d;
}

}  // namespace platform::media
