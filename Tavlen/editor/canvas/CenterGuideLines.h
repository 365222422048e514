#pragma once
// The overlay that marks the canvas centre lines while an item is moved on the preview.
// It holds no state of its own: the canvas that owns the two flags sets them whenever they
// change, and the overlay never takes pointer events.
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace tavlen {

class CenterGuideLines : public QWidget {
    Q_OBJECT
public:
    explicit CenterGuideLines(QWidget* parent = nullptr);

    // The canvas size in points; the overlay takes this size, aligned top-leading.
    void setCanvas(QSizeF canvas);
    void setShowVertical(bool show);
    void setShowHorizontal(bool show);

    QSizeF canvas() const { return canvas_; }
    bool showVertical() const { return showVertical_; }
    bool showHorizontal() const { return showHorizontal_; }

    // Draws the shown lines over `area` (the canvas, in the painter's coordinates), for
    // canvases that paint themselves instead of stacking this widget.
    static void paint(QPainter& painter, const QRectF& area, bool showVertical, bool showHorizontal);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF canvas_;
    bool showVertical_ = false;
    bool showHorizontal_ = false;
};

}  // namespace tavlen
