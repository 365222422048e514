#pragma once
// A small preview for the canvas tests: it fits the picture into its area, paints a stand-in
// picture and then its layers bottom to top, and offers a press to the layers top to bottom
// (text, shape, clip; a leftover taker before the picture behind them); the layer that takes it
// owns the gesture until the release.

#include "Tavlen/editor/canvas/PreviewCanvasLayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <vector>

namespace tavlen::testing {

class CanvasTestHost : public QWidget {
public:
    explicit CanvasTestHost(QSizeF canvasSize, QWidget* parent = nullptr) : QWidget(parent), canvas_(canvasSize) {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Bottom to top.
    void addLayer(PreviewCanvasLayer* layer) {
        layer->setHost(this);
        layers_.push_back(layer);
    }
    // A layer going away (the preview closing under a gesture).
    void removeLayer(PreviewCanvasLayer* layer) {
        std::erase(layers_, layer);
        if (owner_ == layer) owner_ = nullptr;
    }
    std::function<void(QPainter&, const PreviewCanvasGeometry&)> paintPicture;

    PreviewCanvasGeometry geometry() const {
        // The largest picture of the canvas's aspect inside a 10-point margin, centred.
        const QRectF area = QRectF(rect()).adjusted(10, 10, -10, -10);
        const double aspect = canvas_.height() > 0 ? canvas_.width() / canvas_.height() : 16.0 / 9.0;
        double w = area.width(), h = w / aspect;
        if (h > area.height()) {
            h = area.height();
            w = h * aspect;
        }
        PreviewCanvasGeometry g;
        g.videoRect = QRectF(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
        g.canvasSize = canvas_;
        g.devicePixelRatio = devicePixelRatioF();
        return g;
    }
    // A canvas point (picture points) in widget coordinates.
    QPointF at(QPointF canvasPoint) const { return geometry().videoRect.topLeft() + canvasPoint; }

    PreviewCanvasLayer* owner() const { return owner_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(40, 40, 40));
        const PreviewCanvasGeometry g = geometry();
        p.fillRect(g.videoRect, Qt::black);
        if (paintPicture) {
            p.save();
            p.setClipRect(g.videoRect);
            paintPicture(p, g);
            p.restore();
        }
        for (PreviewCanvasLayer* layer : layers_) layer->paint(p, g);
    }
    void mousePressEvent(QMouseEvent* e) override {
        const PreviewCanvasGeometry g = geometry();
        owner_ = layerAt(e->position(), g);
        if (owner_) owner_->mousePress(e, g);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const PreviewCanvasGeometry g = geometry();
        if (e->buttons() != Qt::NoButton) {
            if (owner_) owner_->mouseMove(e, g);
            return;
        }
        for (PreviewCanvasLayer* layer : layers_) layer->hover(e->position(), g);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (owner_) owner_->mouseRelease(e, geometry());
        owner_ = nullptr;
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        const PreviewCanvasGeometry g = geometry();
        owner_ = layerAt(e->position(), g);
        if (owner_) owner_->mouseDoubleClick(e, g);
    }

private:
    PreviewCanvasLayer* layerAt(QPointF p, const PreviewCanvasGeometry& g) const {
        PreviewCanvasLayer* hit = nullptr;
        for (auto it = layers_.rbegin(); it != layers_.rend() && !hit; ++it)
            if ((*it)->hitTest(p, g)) hit = *it;
        if (!hit || hit->isBackdropAt(p, g))
            for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
                if ((*it)->takesLeftover(p, g)) return *it;
        return hit;
    }

    QSizeF canvas_;
    std::vector<PreviewCanvasLayer*> layers_;
    PreviewCanvasLayer* owner_ = nullptr;
};

// Pointer events in widget coordinates, as a window system delivers them.
inline void send(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButtons buttons,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, modifiers);
    QApplication::sendEvent(w, &e);
}
inline void press(QWidget* w, QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier) {
    send(w, QEvent::MouseButtonPress, p, Qt::LeftButton, m);
}
inline void drag(QWidget* w, QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier) {
    send(w, QEvent::MouseMove, p, Qt::LeftButton, m);
}
inline void release(QWidget* w, QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier) {
    send(w, QEvent::MouseButtonRelease, p, Qt::NoButton, m);
}
inline void clickAt(QWidget* w, QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier) {
    press(w, p, m);
    release(w, p, m);
}
inline void doubleClick(QWidget* w, QPointF p) {
    clickAt(w, p);
    send(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
    release(w, p);
}
// A press, a drag in `steps` moves to `to`, and the release there.
inline void dragFromTo(QWidget* w, QPointF from, QPointF to, int steps = 4,
                       Qt::KeyboardModifiers m = Qt::NoModifier) {
    press(w, from, m);
    for (int i = 1; i <= steps; ++i) drag(w, from + (to - from) * (double(i) / steps), m);
    release(w, to, m);
}

// Keys as the keyboard delivers them to the focused widget `w`.
inline void key(QWidget* w, int code, const QString& text = {}, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, code, m, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, code, m, text);
    QApplication::sendEvent(w, &up);
}
inline void type(QWidget* w, const QString& text) {
    for (QChar c : text) key(w, c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_unknown, c);
}

}  // namespace tavlen::testing
