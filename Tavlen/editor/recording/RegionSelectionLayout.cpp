/*
 * Computes the overlay's geometry and label text from the arguments alone, with no state kept
 * between calls. A press goes through hitHandle and fixedPoint, and each later pointer position
 * goes with that fixed point through resizedRect. Drawing and resizing leave the final rectangle
 * to the mapper's regionRect, while movedRect does its own clamping.
 */
#include "Tavlen/editor/recording/RegionSelectionLayout.h"

#include "model/project/Localized.h"

#include <algorithm>

namespace tavlen::RegionSelectionLayout {

using Mapper = ScreenRecordingCoordinateMapper;
using H = RegionSelectionHandle;

ScreenPoint handlePosition(RegionSelectionHandle handle, const ScreenRect& s) {
    switch (handle) {
    case H::bottomLeft: return {s.minX(), s.minY()};
    case H::bottom: return {s.midX(), s.minY()};
    case H::bottomRight: return {s.maxX(), s.minY()};
    case H::right: return {s.maxX(), s.midY()};
    case H::topRight: return {s.maxX(), s.maxY()};
    case H::top: return {s.midX(), s.maxY()};
    case H::topLeft: return {s.minX(), s.maxY()};
    case H::left: return {s.minX(), s.midY()};
    }
    return {};
}

// A corner handle holds the opposite corner. An edge handle holds one end of the opposite side:
// right holds the bottom-left corner, left the bottom-right one. resizedRect relies on this being
// a corner of the selection.
ScreenPoint fixedPoint(RegionSelectionHandle handle, const ScreenRect& s) {
    switch (handle) {
    case H::bottomLeft: return {s.maxX(), s.maxY()};
    case H::bottom:
    case H::bottomRight: return {s.minX(), s.maxY()};
    case H::right:
    case H::topRight:
    case H::top: return {s.minX(), s.minY()};
    case H::topLeft:
    case H::left: return {s.maxX(), s.minY()};
    }
    return {};
}

ScreenRect hitSquare(RegionSelectionHandle handle, const ScreenRect& selection) {
    const ScreenPoint c = handlePosition(handle, selection);
    return {c.x - handleHitSide / 2, c.y - handleHitSide / 2, handleHitSide, handleHitSide};
}

// On a small selection the squares overlap and the order decides: with a width of 16, the bottom
// handle is 8 points from either corner, well inside both corner squares, so bottomLeft wins
// there.
std::optional<RegionSelectionHandle> hitHandle(const ScreenPoint& point, const ScreenRect& selection) {
    for (RegionSelectionHandle h : handleOrder)
        if (hitSquare(h, selection).contains(point)) return h;
    return std::nullopt;
}

ScreenRect resizedRect(const ScreenRect& selection, RegionSelectionHandle handle, const ScreenPoint& fixed,
                       const ScreenPoint& pointer, RegionAspectRatio ratio, const ScreenRect& bounds) {
    ScreenPoint current = pointer;
    // Selection (100, 100) sized 200 × 100, top handle, fixed (100, 100), pointer (250, 260):
    // current.x becomes 300, so the result keeps its width of 200 and grows to a height of 160.
    if (ratio == RegionAspectRatio::free) {
        // An edge handle moves one side: the other coordinate sits on the side opposite the
        // fixed point, so that side's length stays as it was.
        if (handle == H::bottom || handle == H::top)
            current.x = fixed.x == selection.minX() ? selection.maxX() : selection.minX();
        else if (handle == H::right || handle == H::left)
            current.y = fixed.y == selection.minY() ? selection.maxY() : selection.minY();
    }
    return Mapper::regionRect(fixed, current, value(ratio), bounds);
}

ScreenRect movedRect(const ScreenRect& selection, const ScreenSize& grabOffset, const ScreenPoint& pointer,
                     const ScreenRect& bounds) {
    ScreenRect r = selection.standardized();
    // Pointer less offset is the new min corner. In bounds 1000 wide, a selection 200 wide grabbed
    // at 50 with the pointer at 990 asks for 940 and stops at 800.
    r.x = std::min(std::max(bounds.minX(), pointer.x - grabOffset.width), bounds.maxX() - r.width);
    r.y = std::min(std::max(bounds.minY(), pointer.y - grabOffset.height), bounds.maxY() - r.height);
    return r;
}

ScreenRect drawnRect(const ScreenPoint& anchor, const ScreenPoint& pointer, RegionAspectRatio ratio,
                     const ScreenRect& bounds) {
    return Mapper::regionRect(anchor, pointer, value(ratio), bounds);
}

ButtonPlacement buttonPlacement(const ScreenRect& selection, const ScreenRect& bounds, const ScreenSize& recordSize,
                                const ScreenSize& cancelSize) {
    const double total = recordSize.width + cancelSize.width + buttonGap;
    // With buttons 28 high, a selection starting at y = 100 puts them at 38, below it; one
    // starting at 60 would give -2, so they go inside at 72.
    double y = selection.minY() - buttonsBelowSelection - recordSize.height;
    if (!(y > sideMargin)) y = selection.minY() + buttonsInsideSelection;
    double x = selection.midX() - total / 2;
    if (x <= sideMargin) x = sideMargin;
    // The right-hand limit comes last, so it wins over the left margin when the bounds are too
    // narrow for both.
    x = std::min(x, bounds.maxX() - total - sideMargin);
    return {{x, y}, {x + cancelSize.width + buttonGap, y}};
}

ScreenPoint sizeLabelOrigin(const ScreenRect& selection, const ScreenSize& textSize, const ScreenRect& bounds) {
    double x = selection.midX() - textSize.width / 2;
    // The limits apply to the box, hence the added padding: text 100 wide in bounds 1000 wide
    // starts at 886 at most, and its box ends at 992. The left limit comes last, so text that is
    // too wide still shows its beginning.
    x = std::min(x, bounds.maxX() - sideMargin - labelPadX - textSize.width);
    x = std::max(x, bounds.minX() + sideMargin + labelPadX);
    double y = selection.minY() - textSize.height - labelGap;
    if (y <= labelFloor) y = labelFloor;
    return {x, y};
}

ScreenRect sizeLabelBox(const ScreenPoint& origin, const ScreenSize& textSize) {
    return {origin.x - labelPadX, origin.y - labelPadY, textSize.width + 2 * labelPadX,
            textSize.height + 2 * labelPadY};
}

SizeLabel sizeLabel(const ScreenRect& selection, const Mapper::DisplayGeometry& display) {
    if (!Mapper::isUsableRegion(selection))
        return {fillIntegers(localized("Too small — at least %d × %d pt"),
                             {Mapper::minimumRegionSide, Mapper::minimumRegionSide}),
                false};
    const ScreenSize pixels = Mapper::captureSize(selection.standardized().size(), display);
    const ScreenRect s = selection.standardized();
    // The casts drop fractions, so a width of 200.7 reads as 200.
    return {fillIntegers(localized("%d × %d pt  ·  %d × %d px"),
                         {static_cast<long long>(s.width), static_cast<long long>(s.height),
                          static_cast<long long>(pixels.width), static_cast<long long>(pixels.height)}),
            true};
}

std::string fillIntegers(std::string format, std::initializer_list<long long> numbers) {
    std::size_t at = 0;
    for (long long n : numbers) {
        // The search resumes after the inserted digits. Spare numbers are dropped and spare marks
        // stay as they are. Numbers are matched by position only, so a translation has to keep
        // points before pixels.
        const std::size_t mark = format.find("%d", at);
        if (mark == std::string::npos) break;
        const std::string digits = std::to_string(n);
        format.replace(mark, 2, digits);
        at = mark + digits.size();
    }
    return format;
}

}  // namespace tavlen::RegionSelectionLayout
