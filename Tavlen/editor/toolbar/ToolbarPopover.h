#pragma once
// A popover of the window toolbar: a popup panel under a control, its arrow on the top edge
// pointing at the control (over the control, arrow on the bottom edge, where the screen ends
// below it). Clicking elsewhere or Escape closes it, which it reports, so that the
// switch that shows it turns off again. It takes the palette, font and locale of its anchor's
// window, so it follows the chosen theme and language.
#include <QFrame>
#include <QPointer>

class QPainterPath;
class QRegion;

namespace tavlen {

class ToolbarPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int kArrowHeight = 8;
    static constexpr int kArrowWidth = 18;

    explicit ToolbarPopover(QWidget* anchor);

    QWidget* anchor() const { return anchor_; }
    // The place for the content, beside the arrow.
    QWidget* body() const { return body_; }
    // Shows the popover under the anchor, kept on the anchor's screen.
    void present();
    // Fits the popover to its content again and puts it back under the anchor.
    void place();
    // Where the panel's top-left lands for an anchor at `anchorRect` (global) on `screen`, the
    // arrow's x within the panel, and whether the panel stands over the anchor.
    struct Placement {
        QPoint at;
        int arrowX = 0;
        bool above = false;
        friend bool operator==(const Placement&, const Placement&) = default;
    };
    static Placement placement(const QRect& anchorRect, const QSize& size, const QRect& screen);
    bool isAbove() const { return above_; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPainterPath outline() const;
    QRegion shape() const;

    QPointer<QWidget> anchor_;
    QWidget* body_;
    int arrowX_ = 0;
    bool above_ = false;
};

}  // namespace tavlen
