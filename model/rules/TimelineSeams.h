#pragma once
// Where a new overlay or audio lane can be opened between the rows of the timeline:
// the vertical stacking of rows, the insertion spots, the spot under the pointer and the
// band a pending insertion opens.

#include "model/timeline/TimelineState.h"
#include "model/timeline/TrackSlot.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace tavlen {

// Insert a new lane at this index of its lane list.
struct TimelineSeam {
    enum class Kind { overlay, audio };
    Kind kind = Kind::overlay;
    int index = 0;
    static TimelineSeam overlay(int i) { return {Kind::overlay, i}; }
    static TimelineSeam audio(int i) { return {Kind::audio, i}; }
    friend bool operator==(const TimelineSeam&, const TimelineSeam&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::TimelineSeam> {
    std::size_t operator()(const tavlen::TimelineSeam& s) const noexcept {
        return std::hash<int>()(s.index) * 2 + (s.kind == tavlen::TimelineSeam::Kind::audio ? 1 : 0);
    }
};

namespace tavlen::TimelineSeams {

struct Row {
    std::optional<TrackSlot> slot;
    double height = 0;
    bool sitsAboveTracks = false;  // the ruler and the look rows
    friend bool operator==(const Row&, const Row&) = default;
};

struct Span {
    double minY = 0;
    double maxY = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

struct Spot {
    TimelineSeam seam;
    int rowBelow = 0;  // may equal the row count
    double line = 0;
    bool endsAbove = false;
    bool endsBelow = false;
    friend bool operator==(const Spot&, const Spot&) = default;
};

struct Hit {
    std::optional<TimelineSeam> seam;
    bool changed = true;
    friend bool operator==(const Hit&, const Hit&) = default;
};

inline constexpr double topInset = 2;
inline constexpr double rowGap = 5;
inline constexpr double pendingGap = 23;  // widens the gap of a pending insertion to 28
inline constexpr double bandHeight = 28;

// `gap` is how much of the gap before row `gapBefore` is open: less while it opens or closes.
std::vector<Span> rowSpans(const std::vector<Row>& rows, std::optional<std::size_t> gapBefore = std::nullopt,
                           double gap = pendingGap);
std::vector<Spot> spots(const std::vector<Row>& rows, bool audio);
std::optional<int> rowBelow(const TimelineSeam& seam, const std::vector<Row>& rows);
std::optional<Span> insertionBand(const TimelineSeam& seam, const std::vector<Row>& rows);
Hit seam(double y, const std::vector<Row>& rows, const std::optional<TimelineSeam>& current,
         const std::vector<TimelineSeam>& allowed, bool openEnded);
// The seams beside the only clip of a lane: dropping there would leave the lane empty.
std::unordered_set<TimelineSeam> idleSeams(const platform::Uuid& dragging, const TimelineState& state);
std::optional<std::size_t> nearestTrackRow(double y, const std::vector<Row>& rows, bool audio);

}  // namespace tavlen::TimelineSeams
