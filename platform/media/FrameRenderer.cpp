#include "platform/media/FrameRenderer.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform::media {

namespace {
// The one colour of a small frame that has only one (the base videos), else none.
std::optional<QRgb> uniformColour(const QImage& frame) {
    if (frame.width() * frame.height() > 4096 || frame.format() != QImage::Format_ARGB32_Premultiplied) return std::nullopt;
    const QRgb first = reinterpret_cast<const QRgb*>(frame.constScanLine(0))[0];
    for (int y = 0; y < frame.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            if (line[x] != first) return std::nullopt;
    }
    return first;
}
}  // namespace

FrameRenderer::FrameRenderer(std::shared_ptr<const Composition> composition,
                             std::shared_ptr<const VideoComposition> video, Options options)
    : composition_(std::move(composition)), video_(std::move(video)), opener_(std::move(options.opener)) {
    size_ = options.outputSize;
    if (size_.isEmpty() && video_)
        size_ = QSize(std::max(1, static_cast<int>(std::lround(video_->renderWidth))),
                      std::max(1, static_cast<int>(std::lround(video_->renderHeight))));
    if (size_.isEmpty()) size_ = QSize(1920, 1080);
    if (!opener_) opener_ = videoFrameSourceOpener();
}

FrameRenderer::~FrameRenderer() = default;

FrameSource* FrameRenderer::source(const CompositionTrack& track, const SourceTrack& src, double scale) {
    const auto key = std::make_pair(track.trackID(), src.path);
    scale = std::clamp(scale, 1.0 / 16, 1.0);
    auto it = sources_.find(key);
    // A layer that grows well beyond what its decoder makes reopens it larger (one seek).
    if (it != sources_.end() && (it->second.scale >= 1 || scale <= it->second.scale * 1.15))
        return it->second.frames.get();
    if (failed_.count(key)) return nullptr;
    // Decode no larger than the layer appears on the canvas: scaling in the decoder's colour
    // conversion is far cheaper than decoding large and drawing small.
    const double decodeScale = scale > 0.9 ? 1 : std::min(1.0, scale * 1.1);
    QSize max;
    if (decodeScale < 1 && src.naturalWidth > 0 && src.naturalHeight > 0)
        max = QSize(std::max(2, static_cast<int>(std::ceil(src.naturalWidth * decodeScale))),
                    std::max(2, static_cast<int>(std::ceil(src.naturalHeight * decodeScale))));
    std::unique_ptr<FrameSource> opened = opener_(src, max);
    if (!opened) {
        failed_[key] = true;
        return nullptr;
    }
    OpenSource& slot = sources_[key];
    slot.frames = std::move(opened);
    slot.scale = decodeScale;
    return slot.frames.get();
}

QImage FrameRenderer::render(double seconds) {
    if (canvas_.isNull() || !canvas_.isDetached()) canvas_ = QImage(size_, QImage::Format_ARGB32_Premultiplied);
    QImage& canvas = canvas_;
    const VideoCompositionInstruction* instruction = video_ ? video_->instruction(seconds) : nullptr;
    canvas.fill(QColor::fromRgba(instruction ? instruction->backgroundColor : 0xFF000000));
    if (!instruction || !composition_) return canvas;

    const double sx = size_.width() / std::max(video_->renderWidth, 1.0);
    const double sy = size_.height() / std::max(video_->renderHeight, 1.0);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const MediaTime at = MediaTime::fromSeconds(seconds);
    for (auto layer = instruction->layers.rbegin(); layer != instruction->layers.rend(); ++layer) {
        const CompositionTrack* track = composition_->track(layer->trackID);
        if (!track) continue;
        const CompositionSegment* segment = track->segment(at);
        if (!segment || segment->isEmpty()) continue;
        const double opacity = std::clamp(layer->opacityAt(seconds), 0.0, 1.0);
        if (opacity <= 0.0005) continue;
        const AffineTransform placed = layer->transformAt(seconds).then(AffineTransform::scale(sx, sy));
        const double onCanvas = std::max(std::hypot(placed.a, placed.b), std::hypot(placed.c, placed.d));
        FrameSource* frames = source(*track, *segment->source, onCanvas);
        if (!frames) continue;
        // A time on the segment's last tick still shows its last frame, never the next one; a time
        // a hair before a frame's own time (rounding of the mapping) shows that frame.
        const double last = segment->sourceStart + std::max(segment->sourceDuration - 1e-4, 0.0);
        const double sourceTime = std::clamp(segment->sourceTime(seconds) + 1e-4, segment->sourceStart, last);
        const QImage frame = frames->frameAt(sourceTime);
        if (frame.isNull()) continue;

        const SourceTrack& src = *segment->source;
        const double nw = src.naturalWidth > 0 ? src.naturalWidth : frame.width();
        const double nh = src.naturalHeight > 0 ? src.naturalHeight : frame.height();
        const double fx = frame.width() / nw, fy = frame.height() / nh;  // decoded pixels per natural pixel
        const AffineTransform& t = placed;
        painter.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty));
        painter.setOpacity(opacity);
        MediaRect area{0, 0, nw, nh};
        if (auto crop = layer->cropAt(seconds)) {
            const MediaRect c = crop->standardized();
            const double x0 = std::max(c.x, 0.0), y0 = std::max(c.y, 0.0);
            const double x1 = std::min(c.maxX(), nw), y1 = std::min(c.maxY(), nh);
            if (!(x1 > x0) || !(y1 > y0)) continue;
            area = {x0, y0, x1 - x0, y1 - y0};
        }
        const QRectF target(area.x, area.y, area.width, area.height);
        // A solid frame stretched over the canvas is a fill, not a resampling of every pixel.
        if (auto colour = uniformColour(frame)) painter.fillRect(target, QColor::fromRgba(qUnpremultiply(*colour)));
        else painter.drawImage(target, frame, QRectF(area.x * fx, area.y * fy, area.width * fx, area.height * fy));
    }
    painter.end();
    return canvas;
}

}  // namespace platform::media
