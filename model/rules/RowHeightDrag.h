#pragma once
// Dragging a track row's lower edge: every step sets the height from the row's height when
// the drag began plus the whole movement so far, so moving back restores the start exactly
// and the project's limits never accumulate.

#include "model/rules/RowHeightRules.h"

#include <optional>

namespace tavlen {

struct TimelineRowHeights;

struct RowHeightDragState {
    TimelineRowHeightKey key;
    double base = 0;  // the row's height when the drag began
    friend bool operator==(const RowHeightDragState&, const RowHeightDragState&) = default;
};

namespace RowHeightDrag {

inline constexpr double minimumDistance = 2;

// The running drag's base when it is this row's, else the row's stored height.
double baseHeight(const std::optional<RowHeightDragState>& session, const TimelineRowHeightKey& key,
                  TrackRowKind kind, const TimelineRowHeights& heights, const RowHeightRules::DefaultHeights& defaults);

struct Step {
    RowHeightDragState session;  // what the drag keeps from now on
    double wanted = 0;           // the height asked of the project, before its limits
    friend bool operator==(const Step&, const Step&) = default;
};
// One change of the drag by `translation` (downward positive); nothing for a row without a
// key or of the other kind.
std::optional<Step> changed(const std::optional<RowHeightDragState>& session,
                            const std::optional<TimelineRowHeightKey>& key, TrackRowKind kind,
                            const TimelineRowHeights& heights, const RowHeightRules::DefaultHeights& defaults,
                            double translation);

}  // namespace RowHeightDrag
}  // namespace tavlen
