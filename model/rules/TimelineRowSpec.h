#pragma once
// The ordered rows of the timeline, from the ruler at the top to the last audio lane:
// their identity, icon, height and visibility, computed on demand and never stored.

#include "model/rules/RowHeightRules.h"
#include "model/rules/TimelineSeams.h"
#include "model/timeline/TrackSlot.h"
#include "core/tracks/SubtitleTrack.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlen {

struct TimelineState;
struct TimelineRowHeights;

struct TimelineRowSpec {
    std::string id;
    std::string icon;  // system symbol name of the header; empty for the ruler
    double height = 0;
    std::optional<TrackSlot> slot;
    std::optional<TimelineRowHeightKey> heightKey;
    bool isRuler = false;
    bool isShapes = false;
    std::optional<int> textRow;
    std::optional<SubtitleTrack> subtitleKind;
    std::optional<int> filterLayer;
    bool isHidden = false;

    static constexpr double fixedRowHeight = 26;     // ruler, looks, texts, shapes
    static constexpr double subtitleRowHeight = 22;

    // The rows of a timeline in display order, track heights from the stored row heights
    // with the given defaults.
    static std::vector<TimelineRowSpec> rows(const TimelineState& state, const TimelineRowHeights& heights,
                                             const RowHeightRules::DefaultHeights& defaults = {});

    TimelineSeams::Row seamRow() const;

    friend bool operator==(const TimelineRowSpec&, const TimelineRowSpec&) = default;
};

struct TimelineRowLayout {
    TimelineRowSpec spec;
    double minY = 0;
    double midY = 0;
    double maxY = 0;
    friend bool operator==(const TimelineRowLayout&, const TimelineRowLayout&) = default;

    // Stacks the rows, opening the gap of a pending lane insertion when one is given; `gap`
    // points of it, less while the gap opens or closes.
    static std::vector<TimelineRowLayout> resolve(const std::vector<TimelineRowSpec>& rows,
                                                  const std::optional<TimelineSeam>& pendingSeam = std::nullopt,
                                                  double gap = TimelineSeams::pendingGap);
};

// What a row holds, for row-wide operations such as selecting a whole row.
struct TimelineRowContent {
    enum class Kind { track, textRow, filterLayer, subtitle, shapes };
    Kind kind = Kind::shapes;
    TrackSlot slot;
    int number = 0;  // text row or look layer
    SubtitleTrack subtitle = SubtitleTrack::original;
    friend bool operator==(const TimelineRowContent&, const TimelineRowContent&) = default;

    // Nothing for the ruler.
    static std::optional<TimelineRowContent> of(const TimelineRowSpec& row);
};

struct TimelineRowItems {
    enum class Kind { clip, shape, text, subtitleCue, filter };
    Kind kind = Kind::clip;
    std::set<platform::Uuid> ids;
    friend bool operator==(const TimelineRowItems&, const TimelineRowItems&) = default;
};

namespace TimelineRows {

// The items of a row; a hidden track or subtitle row holds none.
TimelineRowItems itemIDs(const TimelineState& state, const TimelineRowContent& content);

// The highest text row in use plus one, and the highest look layer plus one (0 without any).
int textRowCount(const TimelineState& state);
int filterLayerCount(const TimelineState& state);

}  // namespace TimelineRows

}  // namespace tavlen
