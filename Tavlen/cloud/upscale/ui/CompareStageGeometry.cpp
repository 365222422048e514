/*
 * Computes where the compare stage's pictures, wipe line and handle go. layout picks the panes for
 * the mode and asks videoRect for the picture's place, which in turn takes its size from scale.
 * The functions keep no state, so painting and mouse handling get matching results from the same
 * inputs.
 */
#include "Tavlen/cloud/upscale/ui/CompareStageGeometry.h"

#include <algorithm>
#include <cmath>

namespace tavlen::UpscaleCompareStageGeometry {

double scale(QSizeF pane, QSizeF video, UpscaleCompareZoom zoom, double devicePixelRatio) {
    // On a display with ratio 2, 100% gives 0.5 logical pixels per video pixel and 200% gives 1.
    const double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    switch (zoom) {
    case UpscaleCompareZoom::x1: return 1.0 / ratio;
    case UpscaleCompareZoom::x2: return 2.0 / ratio;
    case UpscaleCompareZoom::fit: break;
    }
    if (video.width() <= 0 || video.height() <= 0) return 1.0;
    const double byHeight = pane.height() / video.height();
    const double byWidth = pane.width() / video.width();
    // The smaller factor keeps the whole picture visible: 1920 × 1080 in an 800 × 600 pane takes
    // 800 / 1920 and becomes 800 × 450.
    return byHeight < byWidth ? byHeight : byWidth;
}

QRectF videoRect(QSizeF pane, QSizeF video, UpscaleCompareZoom zoom, double devicePixelRatio, QPointF pan) {
    const double s = scale(pane, video, zoom, devicePixelRatio);
    const double w = s * video.width();
    const double h = s * video.height();
    // A picture larger than the pane gets a negative corner and overhangs evenly before the pan;
    // the clip rectangles cut it.
    return {(pane.width() - w) / 2 + pan.x(), (pane.height() - h) / 2 + pan.y(), w, h};
}

UpscaleCompareStageLayout layout(QSizeF size, UpscaleCompareMode mode, UpscaleCompareZoom zoom, double wipe,
                                 QSizeF video, double devicePixelRatio, QPointF pan) {
    UpscaleCompareStageLayout out;
    const double W = size.width();
    const double H = size.height();
    // Written as negations so that NaN is rejected too.
    if (!(W > 0) || !(H > 0)) return out;
    out.placed = true;
    if (mode == UpscaleCompareMode::sideBySide) {
        // Each pane gives up half the gap: a width of 1000 makes panes of 498, the second starting
        // at 502.
        const double pane = W * 0.5 - paneGap / 2;
        const QRectF r = videoRect({pane, H}, video, zoom, devicePixelRatio, pan);
        out.originalClip = {0, 0, pane, H};
        out.originalPicture = r;
        out.secondPane = {W * 0.5 + paneGap / 2, 0, W * 0.5 - paneGap / 2, H};
        // The second pane shows the same part of its picture as the first.
        out.upscaledPicture = r.translated(out.secondPane.x(), 0);
        return out;
    }
    const double share = std::isfinite(wipe) ? std::clamp(wipe, 0.0, 1.0) : 0.5;
    const QRectF r = videoRect({W, H}, video, zoom, devicePixelRatio, pan);
    out.secondPane = {0, 0, W, H};
    out.upscaledPicture = r;
    out.originalClip = {0, 0, W * share, H};
    // Both pictures share one rectangle, so the two sides of the line continue the same image.
    out.originalPicture = r;
    out.showsWipeLine = true;
    // Centred on the split: a share of 0.25 of 1000 puts the line from 249 to 251.
    out.divider = {W * share - 1, 0, 2, H};
    out.handle = {W * share - handleSize / 2, H / 2 - handleSize / 2, handleSize, handleSize};
    return out;
}

double wipeAt(double x, double width) {
    // The middle, as layout also assumes for a share that is not finite.
    if (!(width > 0) || !std::isfinite(x)) return 0.5;
    return std::clamp(x / width, 0.0, 1.0);
}

}  // namespace tavlen::UpscaleCompareStageGeometry
