#pragma once
// A composition: tracks of time-mapped segments of source tracks, with empty ranges, built
// edit by edit (insert, insert empty, scale, remove) on the 1/600 s grid. Plain data; the
// frame renderer reads it.
#include "platform/media/AffineTransform.h"
#include "platform/media/MediaTime.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace platform::media {

// One track of a source file, with the facts a composition needs of it.
struct SourceTrack {
    std::filesystem::path path;
    int index = 0;       // among the file's tracks of this media type
    bool isVideo = true;
    double start = 0;    // the track's time range, seconds
    double duration = 0;
    double naturalWidth = 0, naturalHeight = 0;
    AffineTransform preferredTransform;
    double minFrameDuration = 0;  // seconds; 0 when unknown

    double end() const { return start + duration; }
    friend bool operator==(const SourceTrack&, const SourceTrack&) = default;
};

// A stretch of a composition track: source time sourceStart + (t − target.start) × rate, or
// nothing for an empty range.
struct CompositionSegment {
    std::shared_ptr<const SourceTrack> source;  // null: empty range
    double sourceStart = 0;                      // seconds
    double sourceDuration = 0;                   // seconds
    MediaTimeRange target;

    bool isEmpty() const { return source == nullptr; }
    // The source time shown at composition time t (inside the target range).
    double sourceTime(double t) const {
        const double td = target.duration.seconds();
        if (!(td > 0)) return sourceStart;
        return sourceStart + (t - target.start.seconds()) * (sourceDuration / td);
    }
};

class CompositionTrack {
public:
    CompositionTrack(int trackID, bool isVideo) : id_(trackID), isVideo_(isVideo) {}

    int trackID() const { return id_; }
    bool isVideo() const { return isVideo_; }
    const std::vector<CompositionSegment>& segments() const { return segments_; }
    // The end of the last segment's target range; 0 without segments.
    MediaTime end() const;

    // Inserts an empty range at `range.start`; what lies at or after it moves later.
    void insertEmptyTimeRange(MediaTimeRange range);
    // Inserts the source range [sourceStart, sourceStart + sourceDuration) of `source` at `at`;
    // later media moves later. False (nothing changed) when the range lies outside the source
    // track's own range or `at` lies after the track's end.
    bool insertTimeRange(double sourceStart, double sourceDuration, std::shared_ptr<const SourceTrack> source,
                         MediaTime at);
    // Stretches what lies in `range` to `duration`; later media moves accordingly.
    void scaleTimeRange(MediaTimeRange range, MediaTime duration);
    // Cuts `range` out; later media moves earlier.
    void removeTimeRange(MediaTimeRange range);

    // The segment whose target range holds t, or null.
    const CompositionSegment* segment(MediaTime t) const;

private:
    // Splits the segment that straddles t so that a segment boundary lies at t.
    void splitAt(MediaTime t);

    int id_;
    bool isVideo_;
    std::vector<CompositionSegment> segments_;
};

class Composition {
public:
    // Identifiers are chosen by the composition, from 1 upward. The track stays where it is
    // until it is removed.
    CompositionTrack& addTrack(bool isVideo);
    void removeTrack(int trackID);
    const CompositionTrack* track(int trackID) const;
    CompositionTrack* track(int trackID);
    std::vector<const CompositionTrack*> tracks() const;
    std::vector<CompositionTrack*> tracks();
    // The latest end of any track.
    MediaTime duration() const;

private:
    std::vector<std::unique_ptr<CompositionTrack>> tracks_;
    int nextID_ = 1;
};

}  // namespace platform::media
