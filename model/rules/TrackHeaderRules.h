#pragma once
// What the track header of each timeline row shows and where the headers stand: the parts
// by kind of row, the lane colour of the strip, and the stacking that keeps every header
// level with its row.

#include "model/rules/LaneColors.h"
#include "model/rules/RowHeightRules.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct TimelineRowSpec;

namespace TrackHeaderRules {

inline constexpr double columnWidth = 132;
inline constexpr double rowSpacing = 5;
inline constexpr double topPadding = 2;
inline constexpr double gapHeight = 23;   // the room an open seam's gap takes above its row
inline constexpr double itemSpacing = 3;  // between the items of a header
inline constexpr double stripWidth = 3;
inline constexpr double iconWidth = 16;
inline constexpr double faderWidth = 78;
inline constexpr double faderHeight = 14;
inline constexpr double eyeWidth = 14;
inline constexpr double dragDistance = 3;  // before a header drag reorders
// The resize strip reaches from 5 points above a header's bottom edge to 3 below it.
inline constexpr double resizeStripAbove = 5;
inline constexpr double resizeStripBelow = 3;

enum class Eye { none, track, originalSubtitles, translatedSubtitles };

struct Parts {
    std::string icon;
    bool colorStrip = false;
    bool trackFader = false;   // a slot's fader and meter
    bool masterFader = false;  // the ruler's
    Eye eye = Eye::none;
    std::optional<TrackRowKind> resizeKind;  // rows whose height can be dragged
    friend bool operator==(const Parts&, const Parts&) = default;
};
Parts parts(const TimelineRowSpec& row);

// The interface text of an eye button (empty for none).
std::string eyeHelp(Eye eye);

// The lane colour before the theme: the palette hue by colour index at saturation 0.72 and
// brightness 0.7 (main track and overlay lanes share one palette, audio lanes have their own).
HSBColor laneBaseColor(int colorIndex, bool isAudio);
double colorStripHeight(double rowHeight);

// The top of every header on the unscrolled column, in row order: 2 points down, `spacing`
// apart, and the gap's 23 points (`gap`, less while it opens or closes) above the row with
// `gapRowID`.
std::vector<double> stackTops(const std::vector<TimelineRowSpec>& rows, double spacing,
                              const std::optional<std::string>& gapRowID, double gap = gapHeight);

}  // namespace TrackHeaderRules
}  // namespace tavlen
