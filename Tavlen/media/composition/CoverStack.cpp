/*
 * Turns cover shapes into blurred or pixellated areas along two paths. For a moment in time, the
 * constructor collects entries as canvas fractions, and drawOnto applies them to a frame through
 * entryArea and applyEffect. For whole shapes, pixelRect gives the pixel area that both apply, for
 * a picture, and ffmpegSteps, for a filter graph, work on. On both paths each cover works on the
 * result of the one before, so list order matters.
 */
#include "Tavlen/media/composition/CoverStack.h"

#include "Tavlen/media/overlays/ExportGraphNumber.h"
#include "model/rules/VisibleItems.h"
#include "model/timeline/TimelineState.h"
#include "platform/media/CoverFilters.h"

#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavlen {

CoverStack::CoverStack(const TimelineState& state, double time) {
    for (const ShapeAnnotation& s : VisibleItems::visibleCoverShapes(state)) {
        // Because the end is excluded, a cover from 2 s lasting 3 s is active at 2.0 and gone at
        // 5.0, so back-to-back covers do not both show at the joint.
        if (!(time >= s.timelineStart && time < s.timelineStart + s.duration)) continue;
        const double w = s.width;
        double h = s.height;
        if (s.kind == ShapeKind::square || s.kind == ShapeKind::circle || s.kind == ShapeKind::arc) h = s.width;
        if (s.kind == ShapeKind::line) h = 0;
        // Shapes are stored by their centre, entries by their top-left corner: centre 0.5 with
        // width 0.2 gives x 0.4.
        entries.push_back({s.kind, {s.centerX - w / 2, s.centerY - h / 2, w, h}, s.coverAmount});
    }
}

std::optional<CoverPixelRect> CoverStack::pixelRect(const ShapeAnnotation& shape, double width, double height) {
    const ShapeRect f = shape.frame(width, height);
    const double W = std::trunc(width), H = std::trunc(height);
    // Edges move outwards to even pixels before being cut to the canvas: a span from 101.5 to
    // 200.3 becomes 100 to 202, a width of 102.
    const double x0 = std::max(0.0, 2 * std::floor(f.minX() / 2)), y0 = std::max(0.0, 2 * std::floor(f.minY() / 2));
    const double x1 = std::min(2 * std::ceil(f.maxX() / 2), W), y1 = std::min(2 * std::ceil(f.maxY() / 2), H);
    // A cover outside the canvas gives a negative span and is dropped here too.
    if (!(x1 - x0 >= 2) || !(y1 - y0 >= 2)) return std::nullopt;
    return CoverPixelRect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

QImage CoverStack::apply(const std::vector<ShapeAnnotation>& covers, const QImage& image) {
    if (covers.empty() || image.isNull()) return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double W = out.width(), H = out.height();
    for (const ShapeAnnotation& cover : covers) {
        const auto r = pixelRect(cover, W, H);
        if (!r) continue;
        if (cover.kind != ShapeKind::mosaic && cover.kind != ShapeKind::blur) continue;
        QImage area = out.copy(r->x, r->y, r->width, r->height);
        // Scaled by height, then held at 1 or more, so a cover with amount 0 still has an effect
        // here, while drawOnto skips it.
        applyEffect(area, cover.kind, std::max(cover.coverAmount * H / 1080, 1.0));
        QPainter painter(&out);
        // Source mode replaces the pixels. The default mode would blend translucent results with
        // the uncovered picture still lying beneath.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(r->x, r->y, area);
    }
    return out;
}

std::optional<QRect> CoverStack::entryArea(const Entry& e, int width, int height) {
    const double W = width, H = height;
    // Rounds outwards to whole pixels without the even alignment of pixelRect: 100.5 to 300.5
    // becomes 100 to 301. The intersection then cuts off what lies outside the picture.
    const QRect area =
        QRectF(W * e.rect.x, H * e.rect.y, W * e.rect.width, H * e.rect.height).toAlignedRect() & QRect(0, 0, width, height);
    if (area.width() < 2 || area.height() < 2) return std::nullopt;
    return area;
}

void CoverStack::applyEffect(QImage& area, ShapeKind kind, double amount) {
    // Mosaic blocks need a whole size of at least 1, so 7.6 becomes 8; the blur takes the amount
    // unrounded. Other kinds leave the area unchanged.
    if (kind == ShapeKind::mosaic) platform::media::pixellate(area, std::max(1, static_cast<int>(std::lround(std::max(amount, 1.0)))));
    else if (kind == ShapeKind::blur) platform::media::gaussianBlur(area, amount);
}

void CoverStack::drawOnto(QImage& frame) const {
    if (entries.empty() || frame.isNull()) return;
    if (frame.format() != QImage::Format_ARGB32_Premultiplied) frame = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const Entry& e : entries) {
        const double a = e.amount * frame.height() / 1080;
        if (!(a > 0) || (e.kind != ShapeKind::blur && e.kind != ShapeKind::mosaic)) continue;
        const auto area = entryArea(e, frame.width(), frame.height());
        if (!area) continue;
        // Reads the frame as the earlier entries left it, so the copy has to be taken inside the
        // loop.
        QImage part = frame.copy(*area);
        applyEffect(part, e.kind, a);
        QPainter painter(&frame);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(area->topLeft(), part);
    }
}

std::optional<CoverStack::Steps> CoverStack::ffmpegSteps(const ShapeAnnotation& shape, const std::string& label,
                                                         int& counter, int width, int height, double D) {
    const double start = shape.timelineStart, end = start + shape.duration;
    // Both early returns come before the counter moves, so a skipped cover uses up no label
    // numbers.
    if (end <= 0 || start >= D) return std::nullopt;
    const auto r = pixelRect(shape, width, height);
    if (!r) return std::nullopt;
    const double a = std::max(height * shape.coverAmount / 1080, 1.0);
    std::string filter;
    if (shape.kind == ShapeKind::mosaic) {
        // The block size is at least 2 here, while applyEffect allows 1.
        const std::string n = std::to_string(std::max(2LL, std::llround(a)));
        // Whatever is not a mosaic is blurred below, so callers pass only mosaic and blur shapes.
        filter = "pixelize=w=" + n + ":h=" + n + ":mode=avg";
    } else {
        filter = "gblur=sigma=" + VideoEditExportGraph::number(a) + ":steps=3";
    }
    auto next = [&counter] { return "v" + std::to_string(++counter); };
    // With the counter at 3 these are v4 to v7, and the counter is left at 7 for the next user of
    // the graph.
    const std::string L1 = next(), L2 = next(), L3 = next(), L4 = next();
    const std::string x = std::to_string(r->x), y = std::to_string(r->y);
    Steps steps;
    // A filter output can feed only one input, so the picture is split: one branch stays whole,
    // the other is cropped and filtered.
    steps.statements.push_back("[" + label + "]split[" + L1 + "][" + L2 + "]");
    steps.statements.push_back("[" + L2 + "]crop=" + std::to_string(r->width) + ":" + std::to_string(r->height) + ":" + x +
                               ":" + y + "," + filter + "[" + L3 + "]");
    // The filtered crop goes back to the place it was cut from, for the cover's time limited to
    // the video: a cover from -1 to 3 s is enabled from 0 to 3.
    steps.statements.push_back("[" + L1 + "][" + L3 + "]overlay=x=" + x + ":y=" + y +
                               ":format=auto:eof_action=pass:" +
                               VideoEditExportGraph::enableWindow(std::max(start, 0.0), std::min(end, D), D) + "[" + L4 + "]");
    steps.label = L4;
    return steps;
}

void CoverStack::ffmpegFilter(const std::vector<ShapeAnnotation>& covers, std::string& label,
                              std::vector<std::string>& statements, int& counter, int width, int height, double D) {
    for (const ShapeAnnotation& cover : covers) {
        auto steps = ffmpegSteps(cover, label, counter, width, height, D);
        if (!steps) continue;
        statements.insert(statements.end(), steps->statements.begin(), steps->statements.end());
        // The next cover reads this output. After the loop the caller finds the last label here,
        // or its own unchanged if no cover applied.
        label = steps->label;
    }
}

}  // namespace tavlen
