#pragma once
// Where a block of subtitles sits on a frame. Placement is worked out on the reference frame
// (1080 units high) and scaled to each surface, so the preview, its hit targets and the
// burn-in agree: margins in reference units from the burn-in style or from the block's own
// layout, the reverse step from a dragged rectangle back to a layout, and the box a text
// takes on a video frame.
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleLayout.h"
#include "core/subtitles/SubtitleWordHighlight.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>

namespace tavlen {

struct SubtitleFrameGeometry {
    QSizeF boxSize;
    BurnInStyle style;
    std::optional<SubtitleLayout> layout;
    double blockHeight = 0;  // box units; 0 until measured

    // The block's own layout, else margins from the style and its position.
    SubtitleLayout resolvedLayout() const;
    // The layout that puts a block at `rect` (box units); margins never negative.
    SubtitleLayout layoutFor(const QRectF& rect, double fontScale) const;

    // How many font-size units fit on one line of a width × height surface; +infinity when
    // the surface or the size cannot be measured.
    static double lineCapacity(const BurnInStyle& style, const std::optional<SubtitleLayout>& layout, double width,
                               double height);
    // The capacity left when the spoken word is drawn larger by the highlight's scale: divided
    // by 1 + (scale - 1) x 0.5, so the enlarged word still fits. Without a highlight, as above.
    static double lineCapacity(const BurnInStyle& style, const std::optional<SubtitleLayout>& layout, double width,
                               double height, const std::optional<SubtitleWordHighlight>& highlight);
};

struct SubtitleLineBox {
    QRectF rect;  // normalised to the frame, origin top left
    int lineCount = 0;

    friend bool operator==(const SubtitleLineBox&, const SubtitleLineBox&) = default;

    // The box and line count of `text` on a video frame; nothing for a blank text.
    static std::optional<SubtitleLineBox> measure(const std::string& text, const BurnInStyle& style,
                                                  const std::optional<SubtitleLayout>& layout, double videoWidth,
                                                  double videoHeight);
};

namespace SubtitleFrameMath {
// Rounded half away from zero; 0 for a value that is not finite.
std::int64_t roundedMargin(double value);
}  // namespace SubtitleFrameMath

}  // namespace tavlen
