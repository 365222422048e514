#pragma once
// Where the compare stage puts its two pictures: the modes and zooms, the picture's rectangle
// in a pane, and the whole layout of the stage for a size. Pure geometry in logical pixels
// (origin top left, y down), so the stage's widget only paints what this says.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace tavlen {

enum class UpscaleCompareMode { wipe, sideBySide };
enum class UpscaleCompareZoom { fit, x1, x2 };

struct UpscaleCompareStageLayout {
    bool placed = false;       // false when the stage has no width or height
    QRectF originalClip;       // where the original shows
    QRectF originalPicture;    // the original's picture, in stage coordinates
    QRectF secondPane;         // where the upscaled picture shows (below the original's clip)
    QRectF upscaledPicture;
    bool showsWipeLine = false;
    QRectF divider;            // the wipe line, 2 wide
    QRectF handle;             // the 28 × 28 disc on it
};

namespace UpscaleCompareStageGeometry {

inline constexpr double handleSize = 28;
inline constexpr double paneGap = 4;  // between the two panes side by side

// Logical pixels per video pixel: Fit the pane; 100% one video pixel per device pixel, 200% two
// (`devicePixelRatio` device pixels per logical pixel).
double scale(QSizeF pane, QSizeF video, UpscaleCompareZoom zoom, double devicePixelRatio);
// The picture's frame inside a pane of that size (relative to the pane), centred and moved by
// the pan.
QRectF videoRect(QSizeF pane, QSizeF video, UpscaleCompareZoom zoom, double devicePixelRatio, QPointF pan);
// Both pictures of a stage of `size`, with the wipe share (0 to 1, clamped) of the width that
// shows the original.
UpscaleCompareStageLayout layout(QSizeF size, UpscaleCompareMode mode, UpscaleCompareZoom zoom, double wipe,
                                 QSizeF video, double devicePixelRatio, QPointF pan);
// The wipe share a press at `x` of a stage `width` wide gives: x / width within 0 to 1.
double wipeAt(double x, double width);

}  // namespace UpscaleCompareStageGeometry
}  // namespace tavlen
