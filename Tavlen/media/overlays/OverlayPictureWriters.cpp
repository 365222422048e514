/*
 * Renders text overlays and shapes to PNG files and describes them in records for the export. An
 * animated item is split in time into an entrance sequence, a middle part and an exit sequence,
 * whose windows meet without overlapping; an item without animation becomes one still. Text
 * pictures carry their own origin, while shape pictures cover the whole canvas and sit at 0, 0.
 * Text that cannot be drawn within a sequence throws, whereas a shape sequence then yields no
 * record. The shape painting functions also serve callers that bring their own painter.
 */
#include "Tavlen/media/overlays/OverlayPictureWriters.h"

#include "Tavlen/media/text/RenderedText.h"
#include "Tavlen/media/text/TextAnimationState.h"
#include "Tavlen/media/text/TextPainting.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace tavlen::OverlayPictureWriters {

namespace fs = std::filesystem;

namespace {

// Start of the frame that contains t: 1.05 at 30 fps is in frame 31, so 1.0333.
double snapped(double t, double fps) { return std::floor(t * fps) / fps; }

// Must match the "_%05d.png" pattern put in the records, with numbers from 0 as the export passes
// -start_number 0.
std::string frameName(const std::string& sequence, int i) {
    char number[16];
    std::snprintf(number, sizeof number, "%05d", i);
    return sequence + "_" + number + ".png";
}

void writeFile(const fs::path& file, const QByteArray& data) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(data.constData(), data.size());
    // Closing here flushes the buffer, so a disk that fills up at the end is reported by the check
    // below and not lost in the destructor.
    if (out) out.close();
    if (!out) throw OverlayPictureError("Could not write the overlay picture " + file.string() + ": " + std::strerror(errno));
}

// Names the text in error messages, on one line; an overlay with a number is shown by its widest
// text.
std::string shortText(const TextOverlay& o) {
    std::string t = o.number ? o.number->prefix + o.number->widestText() + o.number->suffix : o.text;
    std::replace(t.begin(), t.end(), '\n', ' ');
    if (t.size() > 40) t = t.substr(0, 40) + "…";
    return t;
}

// The picture of a text at one time, or nothing when the text draws nothing.
std::optional<std::pair<QByteArray, OverlayExportFile::Point>> textPicture(const TextOverlay& o, ProjectFrameRate rate,
                                                                           double time, double w, double h) {
    const TextAnimationState state = TextAnimationState::evaluate(o, rate, time, h);
    auto picture = RenderedText::render(o, state, w, h);
    if (!picture) return std::nullopt;
    // A picture reduced to stay in memory would show too small in the export.
    if (picture->scale < 1)
        throw OverlayPictureError("The text “" + shortText(o) + "” is too large to export at this size.");
    auto png = pngData(picture->image);
    if (!png) return std::nullopt;
    return std::pair{*png, OverlayExportFile::Point{picture->origin.x(), picture->origin.y()}};
}

}  // namespace

std::optional<QByteArray> pngData(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return data;
}

std::optional<OverlayExportFile> writeSequence(const TextOverlay& o, const std::string& name, ProjectFrameRate rate,
                                               bool looping, const fs::path& folder, double from, double to,
                                               double w, double h) {
    const double f = rate.fps();
    const int total = static_cast<int>(std::ceil(std::max(to - from, 0.0) * f));
    const int loop = std::max(static_cast<int>(std::round(f * 3.4)), 1);
    // A loop needs one cycle only, at most 3.4 seconds (102 frames at 30 fps), and at least one
    // picture. A one-pass sequence gets two spare frames, so 0.5 seconds at 30 fps take 17
    // pictures, not 15, and do not run out before the window closes; the enable window hides the
    // surplus.
    const int n = looping ? std::max(std::min(total, loop), 1) : total + 2;
    std::optional<OverlayExportFile::Point> origin;
    for (int i = 0; i < n; ++i) {
        // Each picture shows the start of a project frame even when `from` lies between two: from
        // 1.05 at 30 fps, i = 1 gives floor(32.5) / 30 = 1.0667.
        const double t = std::floor(f * (from + i / f)) / f;
        auto picture = textPicture(o, rate, t, w, h);
        // ffmpeg's image sequence stops at the first missing number, which would drop the
        // rest of the overlay without a word: a frame that cannot be drawn fails the step.
        if (!picture)
            throw OverlayPictureError("The text “" + shortText(o) + "” could not be drawn for frame " + std::to_string(i) +
                                      " of its animation.");
        writeFile(folder / frameName(name, i), picture->first);
        // The record has room for one origin, so the first picture's corner places the whole
        // sequence.
        if (!origin) origin = picture->second;
    }
    OverlayExportFile record;
    record.pattern = name + "_%05d.png";
    record.source = looping ? OverlayExportFile::Source{OverlayExportFile::Looping{n}}
                            : OverlayExportFile::Source{OverlayExportFile::Sequence{n}};
    record.origin = origin.value_or(OverlayExportFile::Point{});
    record.timelineStart = from;
    record.timelineEnd = to;
    return record;
}

// Cuts the duration at a and b. With a start of 2, a duration of 5 and fades of 0.5 the parts are
// 2 to 2.5, 2.5 to 6.5 and 6.5 to 7.
std::vector<OverlayExportFile> writeOverlayFiles(const TextOverlay& o, int index, ProjectFrameRate rate,
                                                 const fs::path& folder, double w, double h) {
    const double f = rate.fps();
    const std::string base = "text" + std::to_string(index);
    const double s = o.timelineStart, d = o.duration;
    std::vector<OverlayExportFile> out;
    if (!o.isAnimated()) {
        auto picture = textPicture(o, rate, snapped(s, f), w, h);
        if (!picture) return out;
        writeFile(folder / (base + ".png"), picture->first);
        out.push_back({base + ".png", OverlayExportFile::Still{}, picture->second, s, s + d});
        return out;
    }
    const FadeWindow win = window(o.animation, d);
    // The entrance also lasts until the number's delay and duration have passed, so that the
    // middle can be a still; it is cut to the overlay's duration.
    const double rollEnd = o.number ? std::min(d, o.number->delay + o.number->duration) : 0;
    const double lead = std::max(win.fadeIn, rollEnd);
    const double a = s + lead;
    // b never precedes a: with a duration of 2, a lead of 1.8 and a fade-out of 0.5, b moves from
    // 1.5 to 1.8 and the exit covers the last 0.2 seconds.
    const double b = std::max(s + d - win.fadeOut, a);
    if (lead > 0)
        if (auto r = writeSequence(o, base + "-in", rate, false, folder, s, a, w, h)) out.push_back(*r);
    // Times are written in milliseconds, so a middle of half of one or less could round to an
    // empty window.
    if (b > a + 0.0005) {
        // An emphasis keeps moving, so the middle loops a cycle; without one a single picture
        // serves for the whole part.
        if (o.animation.emphasis != TextEmphasisKind::none) {
            if (auto r = writeSequence(o, base + "-mid", rate, true, folder, a, b, w, h)) out.push_back(*r);
        } else if (auto picture = textPicture(o, rate, snapped(a, f), w, h)) {
            writeFile(folder / (base + "-mid.png"), picture->first);
            out.push_back({base + "-mid.png", OverlayExportFile::Still{}, picture->second, a, b});
        }
    }
    if (win.fadeOut > 0)
        if (auto r = writeSequence(o, base + "-out", rate, false, folder, b, s + d, w, h)) out.push_back(*r);
    return out;
}

QPainterPath painterPath(const ShapePath& path) {
    QPainterPath out;
    for (const ShapePath::Element& e : path.elements()) {
        // Moves and lines read one point and curves three, the two control points before the end
        // point, so an element must carry that many.
        const auto& p = e.points;
        switch (e.kind) {
            case ShapePath::ElementKind::moveTo: out.moveTo(p[0].x, p[0].y); break;
            case ShapePath::ElementKind::lineTo: out.lineTo(p[0].x, p[0].y); break;
            case ShapePath::ElementKind::curveTo: out.cubicTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y); break;
            case ShapePath::ElementKind::close: out.closeSubpath(); break;
        }
    }
    return out;
}

void paintShape(QPainter& p, const ShapeAnnotation& shape, const ShapeAppearance& appearance, double canvasWidth,
                double canvasHeight) {
    if (isObscuring(shape.kind)) return;
    const ShapeRect frame = shape.frame(canvasWidth, canvasHeight);
    // The line width is given for a canvas 1080 high: 6 becomes 4 at a height of 720. The floor of
    // 0.5 keeps thin lines from vanishing on small canvases.
    const double lw = std::max(canvasHeight * shape.lineWidth / 1080, 0.5);
    const ShapeDrawing drawing = shape.path(appearance, frame.width, frame.height, lw);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the frame's corner first, because the clip and the path are both
    // relative to the frame.
    p.translate(frame.x, frame.y);
    if (drawing.clip) p.setClipPath(painterPath(*drawing.clip), Qt::IntersectClip);
    // Multiplied with the painter's own opacity, so a caller's fade stays in effect.
    p.setOpacity(p.opacity() * std::clamp(drawing.opacity, 0.0, 1.0));
    previewView(p, drawing, toQColor(shape.color), lw);
    p.restore();
}

std::optional<QImage> renderImage(const ShapeAnnotation& shape, const ShapeAppearance& appearance, double canvasWidth,
                                  double canvasHeight) {
    const int w = static_cast<int>(canvasWidth), h = static_cast<int>(canvasHeight);
    if (w <= 0 || h <= 0) return std::nullopt;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    // A new QImage holds undefined pixels, so it is cleared before anything is blended onto it.
    image.fill(Qt::transparent);
    // A cover yields an empty transparent picture, not nothing, so its sequences keep every frame.
    if (isObscuring(shape.kind)) return image;
    QPainter p(&image);
    paintShape(p, shape, appearance, w, h);
    p.end();
    return image;
}

std::optional<QByteArray> renderPNG(const ShapeAnnotation& shape, const ShapeAppearance& appearance, double canvasWidth,
                                    double canvasHeight) {
    auto image = renderImage(shape, appearance, canvasWidth, canvasHeight);
    if (!image) return std::nullopt;
    return pngData(*image);
}

namespace {

// A shape sequence: a frame that cannot be drawn gives up the whole record.
std::optional<OverlayExportFile> writeShapeSequence(const ShapeAnnotation& shape, const std::string& name, double f,
                                                    const fs::path& folder, double from, double to, double w, double h) {
    const int n = static_cast<int>(std::ceil(std::max(to - from, 0.0) * f)) + 2;
    const double length = std::max(shape.duration, 0.0001);
    const ShapeAnimation& anim = shape.animation;
    // An unset kind contributes no time, whatever duration is stored with it.
    const FadeWindow win = FadeWindow{anim.entrance == ShapeAnimationKind::none ? 0 : anim.entranceDuration,
                                      anim.exit == ShapeAnimationKind::none ? 0 : anim.exitDuration}
                               .clamped(length);
    for (int i = 0; i < n; ++i) {
        const double u = std::floor(f * (from + i / f)) / f - shape.timelineStart;
        ShapeAppearance look;
        if (shape.kind != ShapeKind::blur && shape.kind != ShapeKind::mosaic) {
            // Progress runs from 0 to 1 on the way in and back towards 0 on the way out: with a
            // length of 3 and an exit of 0.5, u = 2.75 gives 0.5.
            if (win.fadeIn > 0 && u < win.fadeIn) look = appearance(anim.entrance, u / win.fadeIn, true);
            else if (win.fadeOut > 0 && u > length - win.fadeOut)
                look = appearance(anim.exit, (length - u) / win.fadeOut, false);
        }
        auto png = renderPNG(shape, look, w, h);
        if (!png) return std::nullopt;
        writeFile(folder / frameName(name, i), *png);
    }
    return OverlayExportFile{name + "_%05d.png", OverlayExportFile::Sequence{n}, {0, 0}, from, to};
}

}  // namespace

std::vector<OverlayExportFile> writeOverlayFiles(const ShapeAnnotation& shape, int index, ProjectFrameRate rate,
                                                 const fs::path& folder, double w, double h) {
    const double f = rate.fps();
    const std::string base = "shape" + std::to_string(index);
    const double s = shape.timelineStart, d = shape.duration;
    std::vector<OverlayExportFile> out;
    if (shape.animation.isNone()) {
        auto png = renderPNG(shape, ShapeAppearance::identity(), w, h);
        if (!png) return out;
        writeFile(folder / (base + ".png"), *png);
        out.push_back({base + ".png", OverlayExportFile::Still{}, {0, 0}, s, s + d});
        return out;
    }
    const FadeWindow win = shape.animation.fadeWindow(d);
    const double a = s + win.fadeIn, e = s + d, b = std::max(e - win.fadeOut, a);
    if (win.fadeIn > 0)
        if (auto r = writeShapeSequence(shape, base + "-in", f, folder, s, a, w, h)) out.push_back(*r);
    // Between its entrance and exit a shape is drawn in its identity look, so one still covers the
    // middle.
    if (b > a + 0.0005)
        if (auto png = renderPNG(shape, ShapeAppearance::identity(), w, h)) {
            writeFile(folder / (base + "-mid.png"), *png);
            out.push_back({base + "-mid.png", OverlayExportFile::Still{}, {0, 0}, a, b});
        }
    if (win.fadeOut > 0)
        if (auto r = writeShapeSequence(shape, base + "-out", f, folder, b, e, w, h)) out.push_back(*r);
    return out;
}

void previewView(QPainter& painter, const ShapeDrawing& drawing, const QColor& color, double lineWidth) {
    QPainterPath path = painterPath(drawing.path);
    // Winding fill keeps areas where parts of the path overlap filled, where Qt's default odd-even
    // rule could leave holes.
    path.setFillRule(Qt::WindingFill);
    if (drawing.fills) {
        painter.fillPath(path, color);
        return;
    }
    QPen pen(color);
    pen.setWidthF(lineWidth);
    pen.setCapStyle(drawing.lineCap == ShapeLineCap::round ? Qt::RoundCap : Qt::FlatCap);
    // Qt's plain mitre clips a long tip; the SVG form bevels it past the limit (mitre length
    // over line width), as a vector view does.
    pen.setJoinStyle(Qt::SvgMiterJoin);
    pen.setMiterLimit(10);
    pen.setStyle(Qt::SolidLine);
    painter.strokePath(path, pen);
}

QSizeF previewSize(const ShapeAnnotation& shape, const QRectF& frame, double lineWidth) {
    const double width = std::max(frame.width(), 2.0);
    const double height = shape.kind == ShapeKind::line ? std::max(frame.width(), lineWidth) : std::max(frame.height(), 2.0);
    return {width, height};
}

}  // namespace tavlen::OverlayPictureWriters
