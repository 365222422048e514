#pragma once
// How a track row's height is found and bounded: its own stored height, else the
// uniform height, else the default of its kind.

#include "model/timeline/TrackSlot.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <unordered_set>

namespace tavlen {

struct TimelineState;
struct TimelineRowHeights;

// The stored height of one track row: the main track's, or a lane's by id.
struct TimelineRowHeightKey {
    std::optional<platform::Uuid> lane;  // absent: the main track
    static TimelineRowHeightKey main() { return {}; }
    static TimelineRowHeightKey forLane(const platform::Uuid& id) { return {id}; }
    bool isMain() const { return !lane; }
    friend bool operator==(const TimelineRowHeightKey&, const TimelineRowHeightKey&) = default;
};

enum class TrackRowKind { video, audio, other };

namespace RowHeightRules {

inline constexpr double videoMinimum = 28;
inline constexpr double audioMinimum = 20;
inline constexpr double maximum = 200;
inline constexpr double defaultVideoHeight = 54;
inline constexpr double defaultAudioHeight = 34;

// The lower bound of a stored height of this kind (other rows are never stored).
double minimum(TrackRowKind kind);
// A stored height clamped to its kind's range; nothing for a non-finite height.
std::optional<double> clamped(double height, TrackRowKind kind);

// main for the main track, the lane's id for a lane in range, nothing otherwise.
std::optional<TimelineRowHeightKey> key(const TimelineState& state, TrackSlot slot);

double height(const TimelineRowHeights& heights, const std::optional<TimelineRowHeightKey>& key, double fallback);

// The default height of a track of this slot: audio lanes take the audio default.
struct DefaultHeights {
    double video = defaultVideoHeight;
    double audio = defaultAudioHeight;
};
double trackRowHeight(const TimelineState& state, const TimelineRowHeights& heights, TrackSlot slot,
                      const DefaultHeights& defaults);

// What vertical zoom stores: one uniform height for every track row, earlier per-row
// heights forgotten; nothing when the height is not finite.
std::optional<TimelineRowHeights> uniform(double height);

}  // namespace RowHeightRules
}  // namespace tavlen
