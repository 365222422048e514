#include "platform/media/FrameRenderer.h"

#include "platform/media/BandedPaint.h"
#include "platform/system/ThreadName.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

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

bool nearInteger(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

// The whole pixels a source's picture spans on the canvas along its own sides (its natural size
// when it has none).
QSize canvasSize(const SourceTrack& src, const AffineTransform& placed) {
    const double w = src.naturalWidth > 0 ? src.naturalWidth : 1, h = src.naturalHeight > 0 ? src.naturalHeight : 1;
    const double cw = w * std::hypot(placed.a, placed.b), ch = h * std::hypot(placed.c, placed.d);
    const auto whole = [](double v) { return static_cast<int>(std::clamp(std::round(v), 0.0, 1e6)); };
    return QSize(std::isfinite(cw) ? whole(cw) : 0, std::isfinite(ch) ? whole(ch) : 0);
}

// Natural pixels to canvas pixels, the larger of the two sides.
double layerScale(double naturalWidth, double naturalHeight, const QSize& onCanvas) {
    const double w = naturalWidth > 0 ? naturalWidth : 1, h = naturalHeight > 0 ? naturalHeight : 1;
    const double s = std::max(onCanvas.width() / w, onCanvas.height() / h);
    return std::isfinite(s) ? s : 1;
}

}  // namespace

// The bounds a reader that keeps the aspect fits a picture of `width` × `height` into, for
// `scale`. The canvas's own rounding may give a layer a side one pixel from the aspect's (a
// 640 × 360 movie on a 422 × 237 canvas): bounds that make the reader land on `onCanvas` itself
// give a picture that is copied, not stretched by a pixel with every pixel resampled.
QSize decodeBounds(double width, double height, double scale, const QSize& onCanvas) {
    const auto lands = [&](double s) { return std::lround(width * s) == onCanvas.width() && std::lround(height * s) == onCanvas.height(); };
    if (onCanvas.width() >= 2 && onCanvas.height() >= 2) {
        // The reader takes the smaller of the two ratios: the other side gets room to spare.
        if (lands(onCanvas.width() / width)) return QSize(onCanvas.width(), onCanvas.height() + 1);
        if (lands(onCanvas.height() / height)) return QSize(onCanvas.width() + 1, onCanvas.height());
    }
    return QSize(std::max(2, static_cast<int>(std::lround(width * scale))),
                 std::max(2, static_cast<int>(std::lround(height * scale))));
}

namespace {

// Frames are asked for at a steady step while playing or exporting; a longer step is a jump.
constexpr double kLongestStep = 0.25;
}  // namespace

// Runs one source's decoding on a thread of its own. take() hands back the frame of a time,
// decoding it unless it was asked for before; ask() starts one without waiting.
class FrameRenderer::DecodeWorker {
public:
    explicit DecodeWorker(FrameSource& frames) : frames_(frames), thread_([this] { run(); }) {}
    ~DecodeWorker() {
        {
            std::lock_guard guard(lock_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    DecodeWorker(const DecodeWorker&) = delete;
    DecodeWorker& operator=(const DecodeWorker&) = delete;

    // Every notification is sent with the lock let go: a thread woken while the lock is held
    // would only wake to wait for it, one more sleep and wake-up on each side per frame.
    void ask(double seconds) {
        std::unique_lock guard(lock_);
        if (!askLocked(seconds)) return;
        guard.unlock();
        wake_.notify_one();
    }
    QImage take(double seconds) {
        std::unique_lock guard(lock_);
        if (askLocked(seconds)) {
            guard.unlock();
            wake_.notify_one();
            guard.lock();
        }
        done_.wait(guard, [&] { return hasResult_ && resultTime_ == seconds; });
        return result_;
    }

private:
    // Whether the worker is to be woken for a frame it neither has nor works on.
    bool askLocked(double seconds) {
        if ((hasResult_ && resultTime_ == seconds) || (working_ && workingTime_ == seconds)) return false;
        pending_ = seconds;
        return true;
    }
    void run() {
        nameCurrentThread("FrameDecode");
        std::unique_lock guard(lock_);
        for (;;) {
            wake_.wait(guard, [&] { return quit_ || pending_; });
            if (quit_) return;
            const double t = *pending_;
            pending_.reset();
            working_ = true;
            workingTime_ = t;
            // The earlier frame is no longer wanted; letting it go lets the decoder reuse it.
            result_ = QImage();
            hasResult_ = false;
            guard.unlock();
            QImage frame;
            try {
                frame = frames_.frameAt(t);
            } catch (...) {
                frame = QImage();  // a source that fails shows nothing, as a null frame does
            }
            guard.lock();
            working_ = false;
            result_ = std::move(frame);
            resultTime_ = t;
            hasResult_ = true;
            guard.unlock();
            done_.notify_all();
            guard.lock();
        }
    }

    FrameSource& frames_;
    std::mutex lock_;
    std::condition_variable wake_, done_;
    std::optional<double> pending_;
    bool working_ = false, hasResult_ = false, quit_ = false;
    double workingTime_ = 0, resultTime_ = 0;
    QImage result_;
    std::thread thread_;  // last: started once everything it reads exists
};

FrameRenderer::OpenSource::OpenSource() = default;
FrameRenderer::OpenSource::OpenSource(OpenSource&&) noexcept = default;
FrameRenderer::OpenSource& FrameRenderer::OpenSource::operator=(OpenSource&&) noexcept = default;
FrameRenderer::OpenSource::~OpenSource() = default;

FrameRenderer::FrameRenderer(std::shared_ptr<const Composition> composition,
                             std::shared_ptr<const VideoComposition> video, Options options)
    : composition_(std::move(composition)), video_(std::move(video)), opener_(std::move(options.opener)),
      decodeAhead_(options.decodeAhead) {
    size_ = options.outputSize;
    if (size_.isEmpty() && video_)
        size_ = QSize(std::max(1, static_cast<int>(std::lround(video_->renderWidth))),
                      std::max(1, static_cast<int>(std::lround(video_->renderHeight))));
    if (size_.isEmpty()) size_ = QSize(1920, 1080);
    if (!opener_) opener_ = videoFrameSourceOpener();
}

FrameRenderer::~FrameRenderer() = default;

FrameRenderer::OpenSource* FrameRenderer::source(const CompositionTrack& track, const SourceTrack& src,
                                                 const QSize& onCanvas, bool open) {
    const auto key = std::make_pair(track.trackID(), src.path);
    const double scale = std::clamp(layerScale(src.naturalWidth, src.naturalHeight, onCanvas), 1.0 / 16, 1.0);
    auto it = sources_.find(key);
    // A layer that grows well beyond what its decoder makes reopens it larger (one seek).
    if (it != sources_.end() && (!open || it->second.scale >= 1 || scale <= it->second.scale * 1.15))
        return &it->second;
    if (!open || failed_.count(key)) return nullptr;
    // Decode at the size the layer appears on the canvas: scaling in the decoder's colour
    // conversion is far cheaper than decoding large and drawing small, and a layer drawn at
    // its decoded size is a plain copy.
    const double decodeScale = scale > 0.98 ? 1 : scale;
    QSize max;
    if (decodeScale < 1 && src.naturalWidth > 0 && src.naturalHeight > 0)
        max = decodeBounds(src.naturalWidth, src.naturalHeight, decodeScale, onCanvas);
    std::unique_ptr<FrameSource> opened = opener_(src, max);
    if (!opened) {
        failed_[key] = true;
        return nullptr;
    }
    if (it != sources_.end()) sources_.erase(it);  // its worker stops before its source closes
    OpenSource& slot = sources_[key];
    slot.frames = std::move(opened);
    slot.worker = std::make_unique<DecodeWorker>(*slot.frames);
    slot.scale = decodeScale;
    return &slot;
}

std::vector<FrameRenderer::Planned> FrameRenderer::plan(double seconds, const VideoCompositionInstruction& instruction,
                                                        bool open) {
    const double sx = size_.width() / std::max(video_->renderWidth, 1.0);
    const double sy = size_.height() / std::max(video_->renderHeight, 1.0);
    const MediaTime at = MediaTime::fromSeconds(seconds);
    std::vector<Planned> out;
    for (auto layer = instruction.layers.rbegin(); layer != instruction.layers.rend(); ++layer) {
        const CompositionTrack* track = composition_->track(layer->trackID);
        if (!track) continue;
        const CompositionSegment* segment = track->segment(at);
        if (!segment || segment->isEmpty()) continue;
        Planned p;
        p.opacity = std::clamp(layer->opacityAt(seconds), 0.0, 1.0);
        if (p.opacity <= 0.0005) continue;
        p.placed = layer->transformAt(seconds).then(AffineTransform::scale(sx, sy));
        p.source = source(*track, *segment->source, canvasSize(*segment->source, p.placed), open);
        if (!p.source) continue;
        // A time on the segment's last tick still shows its last frame, never the next one; a time
        // a hair before a frame's own time (rounding of the mapping) shows that frame.
        const double last = segment->sourceStart + std::max(segment->sourceDuration - 1e-4, 0.0);
        p.sourceTime = std::clamp(segment->sourceTime(seconds) + 1e-4, segment->sourceStart, last);
        p.layer = &*layer;
        p.segment = segment;
        out.push_back(p);
    }
    return out;
}

bool FrameRenderer::covers(const Planned& p, QSize frame, double seconds) const {
    if (frame.isEmpty() || p.opacity < 0.9995 || !p.source->frames->isOpaque() || p.layer->cropAt(seconds)) return false;
    const SourceTrack& src = *p.segment->source;
    const double nw = src.naturalWidth > 0 ? src.naturalWidth : frame.width();
    const double nh = src.naturalHeight > 0 ? src.naturalHeight : frame.height();
    const double fx = frame.width() / nw, fy = frame.height() / nh;
    const AffineTransform& t = p.placed;
    if (!(std::fabs(t.a / fx - 1) < 1e-9 && std::fabs(t.d / fy - 1) < 1e-9 && std::fabs(t.b) < 1e-9 &&
          std::fabs(t.c) < 1e-9 && nearInteger(t.tx) && nearInteger(t.ty)))
        return false;
    const QRect to(static_cast<int>(std::lround(t.tx)), static_cast<int>(std::lround(t.ty)), frame.width(), frame.height());
    return to.contains(QRect(QPoint(0, 0), size_));
}

std::size_t FrameRenderer::likelyFirstShown(const std::vector<Planned>& layers, double seconds) const {
    for (std::size_t i = layers.size(); i-- > 0;) {
        const OpenSource& s = *layers[i].source;
        if (!s.lastUniform && covers(layers[i], s.lastSize, seconds)) return i;
    }
    return 0;
}

void FrameRenderer::recycle(QImage picture) {
    if (picture.size() != size_ || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
    if (picture.constBits() == canvas_.constBits()) return;  // the canvas itself
    for (const QImage& kept : recycled_)
        if (kept.constBits() == picture.constBits()) return;
    recycled_.push_back(std::move(picture));
    if (recycled_.size() > kRecycled) recycled_.erase(recycled_.begin());
}

QImage FrameRenderer::render(double seconds) {
    if (canvas_.isNull() || !canvas_.isDetached()) {
        QImage next;
        for (auto it = recycled_.begin(); it != recycled_.end(); ++it)
            if (it->isDetached()) {
                next = std::move(*it);
                recycled_.erase(it);
                break;
            }
        canvas_ = next.isNull() ? QImage(size_, QImage::Format_ARGB32_Premultiplied) : std::move(next);
    }
    QImage& canvas = canvas_;
    const VideoCompositionInstruction* instruction = video_ ? video_->instruction(seconds) : nullptr;
    const QColor background = QColor::fromRgba(instruction ? instruction->backgroundColor : 0xFF000000);
    if (!instruction || !composition_) {
        canvas.fill(background);
        return canvas;
    }

    // Every layer's frame is asked for first, so they decode side by side; layers beneath one
    // whose frames cover the canvas (the base video under the main track) are not decoded
    // unless its frame turns out not to.
    const std::vector<Planned> layers = plan(seconds, *instruction, true);
    std::vector<QImage> frames(layers.size());
    auto fetch = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) layers[i].source->worker->ask(layers[i].sourceTime);
        for (std::size_t i = from; i < to; ++i) {
            OpenSource& s = *layers[i].source;
            frames[i] = s.worker->take(layers[i].sourceTime);
            s.lastSize = frames[i].size();
            s.lastUniform = frames[i].isNull() || uniformColour(frames[i]).has_value();
        }
    };
    const std::size_t decodedFrom = likelyFirstShown(layers, seconds);
    fetch(decodedFrom, layers.size());

    // The frames of the next step decode while this one is composed and shown, once two steps
    // in a row were the same: after a jump the caller goes on frame by frame, and a frame asked
    // for ahead at the jump's length would put the decoder past the next frame asked for, which
    // then costs a seek back to the key frame and the decoding of everything after it.
    const std::optional<double> step = last_ && seconds > *last_ ? std::optional<double>(seconds - *last_) : std::nullopt;
    if (decodeAhead_ && step && *step <= kLongestStep && lastStep_ && std::fabs(*step - *lastStep_) < 1e-6) {
        const double next = seconds + *step;
        if (const VideoCompositionInstruction* ahead = video_->instruction(next)) {
            const std::vector<Planned> coming = plan(next, *ahead, false);
            for (std::size_t i = likelyFirstShown(coming, next); i < coming.size(); ++i)
                coming[i].source->worker->ask(coming[i].sourceTime);
        }
    }
    last_ = seconds;
    lastStep_ = step;

    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // A layer that copies an opaque picture over the whole canvas hides everything beneath it
    // (the base video under the main track, say): those layers are not drawn at all.
    auto coversCanvas = [&](std::size_t i) {
        const QImage& frame = frames[i];
        return !frame.isNull() && !layers[i].source->lastUniform && covers(layers[i], frame.size(), seconds);
    };
    auto topmostCovering = [&](std::size_t lowest) -> std::optional<std::size_t> {
        for (std::size_t i = layers.size(); i-- > lowest;)
            if (coversCanvas(i)) return i;
        return std::nullopt;
    };
    std::optional<std::size_t> covering = topmostCovering(decodedFrom);
    if (!covering && decodedFrom > 0) {
        // The frame expected to hide the layers beneath does not: they are decoded after all.
        fetch(0, decodedFrom);
        covering = topmostCovering(0);
    }
    const std::size_t firstShown = covering.value_or(0);
    bool filled = false;
    for (std::size_t i = firstShown; i < layers.size(); ++i) {
        const Planned& p = layers[i];
        const QImage& frame = frames[i];
        if (frame.isNull()) continue;
        const SourceTrack& src = *p.segment->source;
        const double nw = src.naturalWidth > 0 ? src.naturalWidth : frame.width();
        const double nh = src.naturalHeight > 0 ? src.naturalHeight : frame.height();
        const double fx = frame.width() / nw, fy = frame.height() / nh;  // decoded pixels per natural pixel
        const AffineTransform& t = p.placed;
        MediaRect area{0, 0, nw, nh};
        if (auto crop = p.layer->cropAt(seconds)) {
            const MediaRect c = crop->standardized();
            const double x0 = std::max(c.x, 0.0), y0 = std::max(c.y, 0.0);
            const double x1 = std::min(c.maxX(), nw), y1 = std::min(c.maxY(), nh);
            if (!(x1 > x0) || !(y1 > y0)) continue;
            area = {x0, y0, x1 - x0, y1 - y0};
        }
        const QRectF target(area.x, area.y, area.width, area.height);
        const QRectF from(area.x * fx, area.y * fy, area.width * fx, area.height * fy);
        // A solid frame stretched over the canvas is a fill, not a resampling of every pixel.
        if (auto colour = uniformColour(frame)) {
            if (!filled) canvas.fill(background);
            filled = true;
            painter.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty));
            painter.setOpacity(p.opacity);
            BandedPaint::fillRect(painter, target, QColor::fromRgba(qUnpremultiply(*colour)));
            continue;
        }
        // An opaque movie's pixels are drawn as such: no blending where nothing shows through.
        const QImage shown = p.source->frames->isOpaque()
                                 ? QImage(frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine(),
                                          QImage::Format_RGB32)
                                 : frame;
        // Decoded pixels to canvas pixels: a layer shown at its decoded size and on whole pixels
        // is copied, not resampled.
        const double a = t.a / fx, b = t.b / fx, c = t.c / fy, d = t.d / fy;
        const double ox = a * from.x() + c * from.y() + t.tx, oy = b * from.x() + d * from.y() + t.ty;
        const bool copy = std::fabs(a - 1) < 1e-9 && std::fabs(d - 1) < 1e-9 && std::fabs(b) < 1e-9 &&
                          std::fabs(c) < 1e-9 && nearInteger(ox) && nearInteger(oy) && nearInteger(from.x()) &&
                          nearInteger(from.y()) && nearInteger(from.width()) && nearInteger(from.height());
        if (copy) {
            const QRect to(static_cast<int>(std::lround(ox)), static_cast<int>(std::lround(oy)),
                           static_cast<int>(std::lround(from.width())), static_cast<int>(std::lround(from.height())));
            // The first layer covering the whole canvas leaves nothing of the background.
            if (!filled && !(p.opacity >= 0.9995 && shown.format() == QImage::Format_RGB32 && to.contains(canvas.rect())))
                canvas.fill(background);
            filled = true;
            painter.resetTransform();
            painter.setOpacity(p.opacity);
            BandedPaint::drawImage(painter, to.topLeft(), shown, from.toRect());
            continue;
        }
        if (!filled) canvas.fill(background);
        filled = true;
        painter.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty));
        painter.setOpacity(p.opacity);
        BandedPaint::drawImage(painter, target, shown, from);
    }
    if (!filled) canvas.fill(background);
    painter.end();
    return canvas;
}

}  // namespace platform::media
