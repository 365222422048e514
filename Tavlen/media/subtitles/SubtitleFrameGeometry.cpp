/*
 * Turns margins, positions and rectangles into one another on a frame whose height counts as the
 * reference height, and estimates how much text fits on a line. resolvedLayout is the centre:
 * lineCapacity takes its side margins from it, and SubtitleLineBox::measure places its block with
 * it after wrapping the text and adding up the line heights. layoutFor goes the other way, from a
 * rectangle to margins. For the vertical position to be right, blockHeight must be known before
 * resolvedLayout is called.
 */
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"

#include "Tavlen/media/subtitles/SubtitleFontScale.h"
#include "Tavlen/media/subtitles/SubtitleLineWrap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlen {

namespace SubtitleFrameMath {
std::int64_t roundedMargin(double value) {
    if (!std::isfinite(value)) return 0;
    // Far beyond any frame; keeps the conversion defined.
    value = std::clamp(value, -1e12, 1e12);
    return static_cast<std::int64_t>(std::round(value));
}
}  // namespace SubtitleFrameMath

namespace {
// Box units per reference unit: a box 540 high gives 0.5. The lower bound keeps the divisions by
// it finite for a box of no height or one that is not a number.
double unitScale(double boxHeight) {
    const double s = boxHeight / BurnInStyle::referenceHeight;
    return std::isfinite(s) ? std::max(s, 0.0001) : 0.0001;
}
}  // namespace

// The block's height matters for the middle and top rows, because the margin is measured from the
// bottom. For a block of 100 and a vertical margin of 40 on 1080 units, row 0 gives 40, row 1
// gives 490 and the others give 940.
SubtitleLayout SubtitleFrameGeometry::resolvedLayout() const {
    if (layout) return *layout;
    const double s = unitScale(boxSize.height());
    const double ref = blockHeight / s;
    double bottom = 0;
    switch (row(style.position)) {
    case 0: bottom = static_cast<double>(style.marginVertical); break;
    case 1: bottom = (BurnInStyle::referenceHeight - ref) * 0.5; break;
    default: bottom = BurnInStyle::referenceHeight - static_cast<double>(style.marginVertical) - ref; break;
    }
    SubtitleLayout out;
    // A block taller than the space left would give a negative margin; it sits on the bottom edge
    // instead.
    out.marginBottom = SubtitleFrameMath::roundedMargin(std::max(bottom, 0.0));
    out.marginLeft = out.marginRight = std::max<std::int64_t>(style.marginHorizontal, 0);
    out.fontScale = 1.0;
    return out;
}

// Divides distances to the box edges by the unit scale: in a box 540 high, a rectangle ending at
// 500 leaves 40 box units, which is a bottom margin of 80. A rectangle reaching outside the box
// gets margin 0 on that side.
SubtitleLayout SubtitleFrameGeometry::layoutFor(const QRectF& rect, double fontScale) const {
    const double s = unitScale(boxSize.height());
    auto margin = [](double v) { return SubtitleFrameMath::roundedMargin(std::isfinite(v) ? std::max(v, 0.0) : 0.0); };
    SubtitleLayout out;
    out.marginLeft = margin(rect.left() / s);
    out.marginRight = margin((boxSize.width() - rect.right()) / s);
    out.marginBottom = margin((boxSize.height() - rect.bottom()) / s);
    const auto range = SubtitleLayout::fontScaleRange;
    // The scale is kept within the range a layout allows; one that is not finite falls back to 1.
    out.fontScale = std::isfinite(fontScale) ? std::clamp(fontScale, range.lowerBound, range.upperBound) : 1.0;
    return out;
}

// Divides the width between the margins by the largest em. At 1920 x 1080 with margins of 60, size
// 60 and scale 1 that is 1800 / 60 x 0.95 = 28.5; the factor leaves five percent spare.
double SubtitleFrameGeometry::lineCapacity(const BurnInStyle& style, const std::optional<SubtitleLayout>& layout,
                                           double width, double height) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Written as a negated comparison so that a value that is not a number is caught too.
    if (!(width > 0) || !(height > 0)) return infinity;
    const double ref = BurnInStyle::referenceHeight;
    // Scales the surface to the reference height, the unit of the margins and the font size. The
    // block height may be 0 because only the side margins are read.
    const SubtitleFrameGeometry g{QSizeF(width * ref / height, ref), style, layout, 0};
    const double size = style.fontSize * (layout ? layout->fontScale : 1.0) * SubtitleFontScale::largestScale(style);
    if (!(size > 0)) return infinity;
    const SubtitleLayout m = g.resolvedLayout();
    const double available =
        std::max(g.boxSize.width() - static_cast<double>(m.marginLeft) - static_cast<double>(m.marginRight), 30.0);
    return available / size * 0.95;
}

double SubtitleFrameGeometry::lineCapacity(const BurnInStyle& style, const std::optional<SubtitleLayout>& layout,
                                           double width, double height,
                                           const std::optional<SubtitleWordHighlight>& highlight) {
    const double capacity = lineCapacity(style, layout, width, height);
    if (!highlight) return capacity;
    // A highlight scale of 1.5 divides by 1.25, so a capacity of 28.5 becomes 22.8.
    return capacity / ((highlight->scale - 1) * 0.5 + 1);
}

// Wraps the text, sizes the block from its lines, places it, then widens the rectangle by outline
// and shadow. The order matters: the position depends on the block's height, which depends on the
// number of lines.
std::optional<SubtitleLineBox> SubtitleLineBox::measure(const std::string& text, const BurnInStyle& style,
                                                        const std::optional<SubtitleLayout>& layout, double videoWidth,
                                                        double videoHeight) {
    // Without a usable video size the frame is taken as 16:9.
    const double aspect = videoWidth > 0 && videoHeight > 0 ? videoWidth / videoHeight : 16.0 / 9.0;
    const BurnInStyle::PlayResolution res = BurnInStyle::playResolution(aspect);
    const double W = res.width, H = res.height;
    double fontSize = style.fontSize;
    if (layout) fontSize *= layout->fontScale;
    const auto runs = SubtitleFontScale::runs(text, style);
    const double sides = layout ? static_cast<double>(layout->marginLeft + layout->marginRight)
                                : 2.0 * static_cast<double>(style.marginHorizontal);
    const auto lines =
        SubtitleLineWrap::wrap(text, runs, style, {}, fontSize, style.letterSpacing, std::max(W - sides, 20.0), 1);
    if (lines.empty()) return std::nullopt;
    const SubtitleLineWrap::Metrics metrics = SubtitleLineWrap::lineMetrics(runs, text, style, fontSize);
    const double lineHeight = metrics.above + metrics.below;
    // A box border surrounds the text on both sides, so its width counts twice in the block; an
    // outline is added to the finished rectangle further down.
    const double padding = style.borderStyle == SubtitleBorderStyle::box ? 2 * std::max(style.outlineWidth, 0.0) : 0;
    double widest = 0;
    for (const auto& l : lines) widest = std::max(widest, l.width);
    const auto n = static_cast<double>(lines.size());
    const double blockWidth = padding + widest;
    // Extra spacing lies between lines, so it counts once less than the lines: three lines at size
    // 50 and spacing 1.2 add 50 x 0.2 x 2 = 20.
    const double blockHeight = padding + lineHeight * n + fontSize * (style.lineSpacing - 1) * (n - 1);

    const SubtitleLayout m = SubtitleFrameGeometry{QSizeF(W, H), style, layout, blockHeight}.resolvedLayout();
    const double unit = H / BurnInStyle::referenceHeight;
    const double left = static_cast<double>(m.marginLeft) * unit, right = static_cast<double>(m.marginRight) * unit;
    const double bottom = static_cast<double>(m.marginBottom) * unit;
    const double areaWidth = std::max(W - left - right, 30.0), areaHeight = std::max(blockHeight, 24.0);
    const QRectF area(left, H - bottom - areaHeight, areaWidth, areaHeight);
    // Centred between the margins by default. The column of the style's position moves the block
    // only when it has no layout of its own.
    double x = area.center().x() - blockWidth / 2;
    if (!layout) {
        if (column(style.position) == 0) x = area.left();
        if (column(style.position) == 2) x = area.right() - blockWidth;
    }
    QRectF r(x, area.top(), blockWidth, blockHeight);
    if (style.borderStyle == SubtitleBorderStyle::outline)
        r.adjust(-style.outlineWidth, -style.outlineWidth, style.outlineWidth, style.outlineWidth);
    const double shadow = std::max(style.shadowOffset, 0.0);
    // setWidth and setHeight keep the top left corner, so the shadow extends the box to the right
    // and downwards only.
    r.setWidth(r.width() + shadow);
    r.setHeight(r.height() + shadow);
    return SubtitleLineBox{QRectF(r.x() / W, r.y() / H, r.width() / W, r.height() / H), static_cast<int>(lines.size())};
}

}  // namespace tavlen
