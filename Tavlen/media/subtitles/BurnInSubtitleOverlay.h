#pragma once
// One block of subtitles drawn over video the way the burn-in draws it: wrapped with the
// subtitle line wrap on the reference frame, placed by the block's layout or the style, and
// scaled to the box (box height / 1080): fill, outline or box, and shadow in the style's
// colours, lit words in the highlight's colour and size.
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleLayout.h"
#include "core/subtitles/SubtitleTextRange.h"
#include "core/subtitles/SubtitleWordHighlight.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace tavlen {

struct BurnInSubtitleOverlay {
    std::string text;
    std::vector<SubtitleTextRange> highlights;  // lit words, UTF-16 units of text
    std::optional<SubtitleWordHighlight> highlight;
    BurnInStyle style;
    double scale = 1;  // box height / 1080
    QSizeF boxSize;
    std::optional<SubtitleLayout> layout;

    friend bool operator==(const BurnInSubtitleOverlay&, const BurnInSubtitleOverlay&) = default;

    struct Placed {
        QRectF block;              // the block (text and box padding), box points
        std::vector<QRectF> lines;  // each line's ink row: its width, one line height
        double lineHeight = 0;
    };
    // Where the block and its lines go in the box; nothing for a blank text.
    std::optional<Placed> place() const;
    // Draws the block into the box whose top-left corner is the painter's origin. Returns
    // the drawn block's size in box points (empty for a blank text).
    QSizeF paint(QPainter& painter) const;
};

}  // namespace tavlen
