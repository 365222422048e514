#pragma once
// The region overlay's geometric rules, free of Qt: handles and their hit squares, the resize and
// move rules, where the buttons and the size label go, and the label's text. Everything here is
// in the overlay's own coordinates: origin at the screen's bottom-left corner, y upward, points.
#include "core/recording/ScreenGeometry.h"
#include "core/recording/ScreenRecordingCoordinateMapper.h"
#include "core/recording/ScreenRecordingSettings.h"

#include <array>
#include <optional>
#include <string>
#include <variant>

namespace tavlen {

// The selection's eight handles, in the order they are hit-tested, drawn and given cursors.
enum class RegionSelectionHandle { bottomLeft, bottom, bottomRight, right, topRight, top, topLeft, left };

struct RegionSelectionGesture {
    struct Drawing {
        ScreenPoint anchor;
        bool operator==(const Drawing&) const = default;
    };
    struct Moving {
        ScreenSize grabOffset;
        bool operator==(const Moving&) const = default;
    };
    struct Resizing {
        RegionSelectionHandle handle;
        ScreenPoint fixed;
        bool operator==(const Resizing&) const = default;
    };
    using Drag = std::variant<Drawing, Moving, Resizing>;
};

namespace RegionSelectionLayout {

inline constexpr std::array<RegionSelectionHandle, 8> handleOrder{
    RegionSelectionHandle::bottomLeft, RegionSelectionHandle::bottom, RegionSelectionHandle::bottomRight,
    RegionSelectionHandle::right,      RegionSelectionHandle::topRight, RegionSelectionHandle::top,
    RegionSelectionHandle::topLeft,    RegionSelectionHandle::left};

inline constexpr double handleSide = 10;
inline constexpr double handleCornerRadius = 2;
// The drawn square grown by 6 on every side: easier to hit than to see.
inline constexpr double handleHitSide = 22;
inline constexpr double buttonGap = 8;
inline constexpr double buttonsBelowSelection = 34;
inline constexpr double buttonsInsideSelection = 12;
inline constexpr double sideMargin = 8;
inline constexpr double labelGap = 6;
inline constexpr double labelFloor = 6;
inline constexpr double labelPadX = 6;
inline constexpr double labelPadY = 3;
inline constexpr double labelCornerRadius = 4;
inline constexpr double dimOpacity = 0.28;
inline constexpr double labelBoxOpacity = 0.7;
inline constexpr double labelFontSize = 12;

ScreenPoint handlePosition(RegionSelectionHandle handle, const ScreenRect& selection);
// The corner or edge point that stays put while the handle is dragged.
ScreenPoint fixedPoint(RegionSelectionHandle handle, const ScreenRect& selection);
// The 22-point square centred on the handle.
ScreenRect hitSquare(RegionSelectionHandle handle, const ScreenRect& selection);
// The first handle, in table order, whose hit square holds the point.
std::optional<RegionSelectionHandle> hitHandle(const ScreenPoint& point, const ScreenRect& selection);

// The selection while `handle` is dragged to `pointer` with `fixed` held: without a ratio an edge
// handle changes one side only; corners, and every handle under a ratio, follow the pointer.
ScreenRect resizedRect(const ScreenRect& selection, RegionSelectionHandle handle, const ScreenPoint& fixed,
                       const ScreenPoint& pointer, RegionAspectRatio ratio, const ScreenRect& bounds);
// The selection, same size, grabbed at `grabOffset` from its min corner and moved to `pointer`,
// stopped at the bounds' edges.
ScreenRect movedRect(const ScreenRect& selection, const ScreenSize& grabOffset, const ScreenPoint& pointer,
                     const ScreenRect& bounds);
// The selection drawn from `anchor` to `pointer`, inside the bounds.
ScreenRect drawnRect(const ScreenPoint& anchor, const ScreenPoint& pointer, RegionAspectRatio ratio,
                     const ScreenRect& bounds);

struct ButtonPlacement {
    ScreenPoint cancelOrigin;
    ScreenPoint recordOrigin;
    bool operator==(const ButtonPlacement&) const = default;
};
// Below the selection when there is room, else inside it just above its bottom edge; centred
// under it and kept 8 points inside both sides of the bounds. Origins are bottom-left corners.
ButtonPlacement buttonPlacement(const ScreenRect& selection, const ScreenRect& bounds, const ScreenSize& recordSize,
                                const ScreenSize& cancelSize);

// The bottom-left corner of the size label's text: centred under the selection, never lower
// than 6 points above the bottom edge, and its box kept 8 points inside both sides (a selection
// against a side would otherwise cut the text off).
ScreenPoint sizeLabelOrigin(const ScreenRect& selection, const ScreenSize& textSize, const ScreenRect& bounds);
// The rounded box behind the text.
ScreenRect sizeLabelBox(const ScreenPoint& origin, const ScreenSize& textSize);

struct SizeLabel {
    std::string text;
    bool usable = false;  // false: the too-small warning
    bool operator==(const SizeLabel&) const = default;
};
// The points and capture pixels of a usable selection, else the smallest size allowed; in the
// interface language.
SizeLabel sizeLabel(const ScreenRect& selection, const ScreenRecordingCoordinateMapper::DisplayGeometry& display);

// `format` with each "%d" filled in turn by the next number.
std::string fillIntegers(std::string format, std::initializer_list<long long> numbers);

}  // namespace RegionSelectionLayout
}  // namespace tavlen
