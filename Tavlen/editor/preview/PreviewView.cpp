#include "Tavlen/editor/preview/PreviewView.h"

#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavlen {

PreviewView::PreviewView(VideoEditProject& project, QWidget* parent) : PlayerLayerView(parent), project_(project) {
    setObjectName("PreviewView");
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    PlayerClock& clock = project.clock();
    setPlayer(&clock.player());
    // While playing, the picture's own pacing repaints once a frame; a paused playhead
    // repaints on each move, for the layers that follow the time.
    connect(&clock, &PlayerClock::timeChanged, this, [this, &clock] {
        if (!clock.isPlaying()) update();
    });
    connect(&clock, &PlayerClock::peekTimeChanged, this, qOverload<>(&QWidget::update));
    connect(&project, &VideoEditProject::stateChanged, this, qOverload<>(&QWidget::update));
    connect(&project, &VideoEditProject::selectionChanged, this, qOverload<>(&QWidget::update));
    connect(&project, &VideoEditProject::renderSizeChanged, this, [this] {
        announceShownSize();
        update();
    });
    connect(&AppThemeStore::shared(), &AppThemeStore::themeChanged, this, qOverload<>(&QWidget::update));
}

PreviewView::~PreviewView() {
    // The picture is shown nowhere now.
    if (player()) player()->setShownSize({});
}

QSizeF PreviewView::fittedStageSize(QSizeF available, PixelSize render) {
    const double w = available.width(), h = available.height();
    if (!(w > 1) || !(h > 1)) return {1, 1};
    const double aspect = render.height > 0 ? static_cast<double>(render.width) / render.height : 16.0 / 9.0;
    if (!(aspect > 0) || !std::isfinite(aspect)) return {1, 1};
    if (h < w / aspect) return {h * aspect, h};
    return {w, w / aspect};
}

QRectF PreviewView::stageRect() const {
    const QRectF area = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QSizeF stage = fittedStageSize(area.size(), project_.renderSize());
    return {area.center() - QPointF(stage.width() / 2, stage.height() / 2), stage};
}

PreviewCanvasGeometry PreviewView::canvasGeometry() const {
    PreviewCanvasGeometry g;
    g.videoRect = stageRect();
    const PixelSize render = project_.renderSize();
    g.canvasSize = QSizeF(render.width > 0 ? render.width : 1920, render.height > 0 ? render.height : 1080);
    g.devicePixelRatio = devicePixelRatioF();
    return g;
}

QSize PreviewView::sizeHint() const { return {640, 380}; }

QSize PreviewView::minimumSizeHint() const {
    const int pad = static_cast<int>(2 * kPadding);
    return {pad + 1, kMinimumStageHeight + pad};
}

PreviewCanvasLayer& PreviewView::addLayer(std::unique_ptr<PreviewCanvasLayer> layer) {
    layer->setHost(this);
    layers_.push_back(std::move(layer));
    update();
    return *layers_.back();
}

std::vector<PreviewCanvasLayer*> PreviewView::layers() const {
    std::vector<PreviewCanvasLayer*> out;
    for (const auto& l : layers_) out.push_back(l.get());
    return out;
}

void PreviewView::announceShownSize() {
    if (!player()) return;
    const QRectF stage = stageRect();
    const double dpr = devicePixelRatioF();
    player()->setShownSize(QSize(std::max(1L, std::lround(stage.width() * dpr)), std::max(1L, std::lround(stage.height() * dpr))));
}

void PreviewView::resizeEvent(QResizeEvent* event) {
    PlayerLayerView::resizeEvent(event);
    announceShownSize();
}

QRect PreviewView::pictureArea() const {
    // The stage with the pixels its edges touch.
    return stageRect().toAlignedRect() & rect();
}

void PreviewView::paintEvent(QPaintEvent*) {
    PerfCounters::countBody("PreviewPlayerSurface");
    QPainter p(this);
    // The backdrop: the theme's colour, or the window's own where the theme has none.
    QColor backdrop = AppThemes::previewBackground(AppThemeStore::shared().theme());
    if (backdrop.alpha() == 0) backdrop = palette().color(QPalette::Window);

    const PreviewCanvasGeometry geometry = canvasGeometry();
    const QRectF stage = geometry.videoRect;
    // A screen of another pixel ratio (the window moved) wants frames of another size.
    if (player() && !player()->shownSize().isEmpty()) {
        const QSize wanted(std::lround(stage.width() * geometry.devicePixelRatio),
                           std::lround(stage.height() * geometry.devicePixelRatio));
        if (std::abs(wanted.width() - player()->shownSize().width()) > 1) announceShownSize();
    }
    // The backdrop goes around the stage only: the stage itself is covered by its black and
    // the picture, and each new frame repaints no more than the stage.
    const QRect inside(QPoint(static_cast<int>(std::ceil(stage.left())), static_cast<int>(std::ceil(stage.top()))),
                       QPoint(static_cast<int>(std::floor(stage.right())) - 1, static_cast<int>(std::floor(stage.bottom())) - 1));
    for (const QRect& r : QRegion(rect()).subtracted(QRegion(inside))) p.fillRect(r, backdrop);

    // Drawn within the stage's rectangle, its rounded corners then painted over with the
    // backdrop: the same picture as clipping to the rounded shape, without clipping every
    // frame and layer to a curved path.
    p.save();
    p.setClipRect(stage);
    if (project_.state().isEmpty()) {
        p.fillRect(stage.toAlignedRect(), Qt::black);
        p.setRenderHint(QPainter::Antialiasing);
        QFont font = p.font();
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, 140));
        p.drawText(stage, Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(localized("Add clips to start editing.")));
    } else {
        QImage frame = takeShownPicture();
        if (const std::optional<QRect> copied = copyPlacement(p, stage, frame)) {
            // The composition's pictures are composed on its opaque background: shown at their
            // own size they are copied as they are, and only the rest of the stage gets black.
            p.drawImage(copied->topLeft(),
                        QImage(frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine(), QImage::Format_RGB32));
            for (const QRect& r : QRegion(stage.toAlignedRect()).subtracted(QRegion(*copied))) p.fillRect(r, Qt::black);
        } else {
            p.fillRect(stage.toAlignedRect(), Qt::black);
            paintFrame(p, stage, std::move(frame));
        }
    }
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto& layer : layers_) {
        p.save();
        layer->paint(p, geometry);
        p.restore();
    }
    p.restore();
    if (cornersStage_ != stage || corners_.isEmpty()) {
        QPainterPath square, rounded;
        square.addRect(stage);
        rounded.addRoundedRect(stage, kCornerRadius, kCornerRadius);
        corners_ = square.subtracted(rounded);
        cornersStage_ = stage;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(corners_, backdrop);
}

std::optional<QRect> PreviewView::copyPlacement(const QPainter& painter, const QRectF& stage, const QImage& frame) const {
    if (frame.isNull() || !player() || !player()->itemComposition() || gradesPictures()) return std::nullopt;
    if (frame.format() != QImage::Format_ARGB32_Premultiplied && frame.format() != QImage::Format_RGB32) return std::nullopt;
    // The placement paintFrame gives a picture: fitted and centred, copied on whole pixels when
    // its size is the shown size.
    const QSizeF fitted = QSizeF(frame.size()).scaled(stage.size(), Qt::KeepAspectRatio);
    const QRectF target(stage.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (dpr != 1 || painter.transform().type() > QTransform::TxTranslate) return std::nullopt;
    if (!(std::abs(target.width() - frame.width()) < 0.5 && std::abs(target.height() - frame.height()) < 0.5))
        return std::nullopt;
    return QRect(QPoint(static_cast<int>(std::lround(target.left())), static_cast<int>(std::lround(target.top()))), frame.size());
}

PreviewCanvasLayer* PreviewView::layerAt(QPointF point, const PreviewCanvasGeometry& geometry) const {
    PreviewCanvasLayer* hit = nullptr;
    for (auto it = layers_.rbegin(); it != layers_.rend() && !hit; ++it)
        if ((*it)->hitTest(point, geometry)) hit = it->get();
    if (!hit || hit->isBackdropAt(point, geometry))
        for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
            if ((*it)->takesLeftover(point, geometry)) return it->get();
    return hit;
}

void PreviewView::mousePressEvent(QMouseEvent* event) {
    const PreviewCanvasGeometry geometry = canvasGeometry();
    if (grabbed_) {
        // Another button during a gesture belongs to the same layer.
        grabbed_->mousePress(event, geometry);
        return;
    }
    grabbed_ = layerAt(event->position(), geometry);
    if (!grabbed_) {
        event->ignore();
        return;
    }
    grabbed_->mousePress(event, geometry);
}

void PreviewView::mouseMoveEvent(QMouseEvent* event) {
    const PreviewCanvasGeometry geometry = canvasGeometry();
    if (grabbed_ && event->buttons() != Qt::NoButton) {
        grabbed_->mouseMove(event, geometry);
        return;
    }
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) (*it)->hover(event->position(), geometry);
}

void PreviewView::mouseReleaseEvent(QMouseEvent* event) {
    PreviewCanvasLayer* owner = grabbed_;
    if (!owner) {
        event->ignore();
        return;
    }
    if (event->buttons() == Qt::NoButton) grabbed_ = nullptr;
    owner->mouseRelease(event, canvasGeometry());
}

void PreviewView::mouseDoubleClickEvent(QMouseEvent* event) {
    const PreviewCanvasGeometry geometry = canvasGeometry();
    PreviewCanvasLayer* layer = grabbed_ ? grabbed_ : layerAt(event->position(), geometry);
    if (!layer) {
        event->ignore();
        return;
    }
    grabbed_ = layer;  // the release that follows belongs to it
    layer->mouseDoubleClick(event, geometry);
}

void PreviewView::keyPressEvent(QKeyEvent* event) {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
        if ((*it)->keyPress(event)) {
            event->accept();
            return;
        }
    event->ignore();  // the editor's key handling takes it
}

}  // namespace tavlen
