#pragma once
// The eight handles of a selection frame, in their fixed order, with the point of the frame
// each sits on, the edges it moves and its pointer, and the three shared handle sets.

#include <QPointF>
#include <Qt>

#include <array>
#include <optional>
#include <set>

class QWidget;

namespace tavlen {

enum class FrameHandle { topLeading, top, topTrailing, leading, trailing, bottomLeading, bottom, bottomTrailing };

namespace FrameHandles {

inline constexpr std::array<FrameHandle, 8> kAllCases{
    FrameHandle::topLeading, FrameHandle::top,           FrameHandle::topTrailing, FrameHandle::leading,
    FrameHandle::trailing,   FrameHandle::bottomLeading, FrameHandle::bottom,      FrameHandle::bottomTrailing};

// Fractions of the frame's width and height from its top-left corner.
QPointF position(FrameHandle handle);
bool isCorner(FrameHandle handle);
bool movesLeft(FrameHandle handle);
bool movesRight(FrameHandle handle);
bool movesTop(FrameHandle handle);
bool movesBottom(FrameHandle handle);
Qt::CursorShape cursor(FrameHandle handle);
// Shows `shape` over the canvas's host while the pointer is over something to grab, and gives the
// pointer back once, when it leaves; `shown` remembers whether this canvas set it.
void showHoverCursor(QWidget* host, std::optional<Qt::CursorShape> shape, bool& shown);

const std::set<FrameHandle>& allHandles();
// `leading` and `trailing`.
const std::set<FrameHandle>& endHandles();
// The four corners.
const std::set<FrameHandle>& cornerHandles();

}  // namespace FrameHandles
}  // namespace tavlen
