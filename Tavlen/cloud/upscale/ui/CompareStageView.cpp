#include "Tavlen/cloud/upscale/ui/CompareStageView.h"

#include "Tavlen/cloud/upscale/ui/ComparePlayback.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavlen {

UpscaleCompareStageView::UpscaleCompareStageView(UpscaleComparePlayback& playback, QWidget* parent)
    : QWidget(parent), playback_(playback) {
    setObjectName("compareStage");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    connect(&playback_, &UpscaleComparePlayback::framesChanged, this, qOverload<>(&QWidget::update));
    // A paused picture is drawn filtered (below).
    connect(&playback_, &UpscaleComparePlayback::isPlayingChanged, this, qOverload<>(&QWidget::update));
}

void UpscaleCompareStageView::setMode(UpscaleCompareMode mode) {
    if (mode_ == mode) return;
    mode_ = mode;
    update();
}

void UpscaleCompareStageView::setZoom(UpscaleCompareZoom zoom) {
    if (zoom_ == zoom) return;
    zoom_ = zoom;
    pan_ = {0, 0};
    update();
}

void UpscaleCompareStageView::setWipe(double share) {
    if (!std::isfinite(share) || std::abs(wipe_ - share) <= 0.0001) return;
    wipe_ = std::clamp(share, 0.0, 1.0);
    update();
}

void UpscaleCompareStageView::setVideoSize(QSizeF size) {
    // A size that is not positive leaves the pictures at the size they had.
    if (!(size.width() > 0) || !(size.height() > 0) || size == videoSize_) return;
    videoSize_ = size;
    update();
}

UpscaleCompareStageLayout UpscaleCompareStageView::currentLayout() const {
    return UpscaleCompareStageGeometry::layout(QSizeF(size()), mode_, zoom_, wipe_, videoSize_, devicePixelRatioF(),
                                               pan_);
}

void UpscaleCompareStageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const UpscaleCompareStageLayout place = currentLayout();
    if (!place.placed) return;
    // Both pictures are drawn into rectangles of one size; while they move, frames come at
    // about that size (in device pixels) and are copied pixel for pixel instead of scaled.
    const double ratio = devicePixelRatioF();
    const QSize drawn(static_cast<int>(std::lround(place.upscaledPicture.width() * ratio)),
                      static_cast<int>(std::lround(place.upscaledPicture.height() * ratio)));
    playback_.setPictureSize(drawn);
    // At 100% every video pixel lands on one device pixel and at 200% on a square of four, so
    // only Fit needs filtering, and only while the picture stands: filtering two moving 1080p
    // pictures costs more than decoding them, and motion hides what it would smooth.
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          zoom_ == UpscaleCompareZoom::fit && !playback_.isPlaying());
    const auto draw = [&](const QRectF& clip, const QRectF& picture, const QImage& image) {
        if (image.isNull() || clip.isEmpty()) return;
        painter.save();
        painter.setClipRect(clip);
        // The pictures are copied, not blended, onto the black stage. Read as RGB32 (the same
        // words, in place), a premultiplied frame shows as it would over black, and the painter
        // scales it with its direct blit instead of its general path.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QImage opaque(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                            image.format() == QImage::Format_ARGB32_Premultiplied ? QImage::Format_RGB32
                                                                                   : image.format());
        if (std::abs(image.width() - drawn.width()) <= 1 && std::abs(image.height() - drawn.height()) <= 1) {
            // Made at the drawn size (a pixel short for even sides): laid on whole device pixels.
            const QPointF corner(std::round(picture.x() * ratio) / ratio, std::round(picture.y() * ratio) / ratio);
            painter.drawImage(QRectF(corner, QSizeF(image.size()) / ratio), opaque);
        } else {
            painter.drawImage(picture, opaque);
        }
        painter.restore();
    };
    draw(place.secondPane, place.upscaledPicture, playback_.upscaledFrame().image);
    draw(place.originalClip, place.originalPicture, playback_.originalFrame().image);
    if (place.showsWipeLine) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(place.divider, Qt::white);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(place.handle);
    }
}

void UpscaleCompareStageView::moveWipe(double x) {
    // The handle only marks the line: a press anywhere moves the line there.
    if (mode_ != UpscaleCompareMode::wipe || width() <= 0) return;
    const double share = UpscaleCompareStageGeometry::wipeAt(x, width());
    if (share != wipe_) {
        wipe_ = share;
        update();
    }
    if (onWipe) onWipe(share);
}

void UpscaleCompareStageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) moveWipe(event->position().x());
    event->accept();
}

void UpscaleCompareStageView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) moveWipe(event->position().x());
    event->accept();
}

void UpscaleCompareStageView::wheelEvent(QWheelEvent* event) {
    if (zoom_ == UpscaleCompareZoom::fit) {
        event->ignore();
        return;
    }
    // Pixel deltas where the device gives them (touchpads), else the wheel's eighths of a degree
    // as a plain step of pixels.
    QPointF delta = event->pixelDelta();
    if (delta.isNull()) delta = QPointF(event->angleDelta()) / 4.0;
    if (!std::isfinite(delta.x()) || !std::isfinite(delta.y())) return;
    pan_ += delta;
    update();
    event->accept();
}

}  // namespace tavlen
