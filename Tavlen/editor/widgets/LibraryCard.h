#pragma once
// The frame the picker grids' cards share (looks, transitions): a 16:9 picture with rounded
// corners over a one-line title, the picture's border and the title in the accent colour while
// the card is selected, a hover state that follows the pointer, and the press point a drag is
// measured from. Each card draws its own picture and starts its own drag.
#include <QAbstractButton>

class QMouseEvent;
class QPainter;

namespace tavlen {

class LibraryCard : public QAbstractButton {
    Q_OBJECT
public:
    bool isSelectedCard() const { return selected_; }
    bool isHovering() const { return hovering_; }
    // Each changes only what differs.
    void setSelectedCard(bool selected);
    // For tests and screenshots: hover as if the pointer were over the card.
    void setHovering(bool hovering);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    static constexpr double kRadius = 6;

    explicit LibraryCard(QWidget* parent);

    // Called when the hover state has changed, before the card is redrawn.
    virtual void hoveringChanged() {}

    QFont titleFont() const;
    QRectF pictureRect() const;
    // The picture's border and `title` under it, over what the card has drawn.
    void paintFrame(QPainter& p, const QRectF& picture, const QString& title) const;
    void paintEdge(QPainter& p, const QRectF& picture) const;
    // `off`: the name of a card that cannot be picked, plainly fainter yet readable as a
    // control that is off.
    void paintTitle(QPainter& p, const QRectF& picture, const QString& title, bool off = false) const;
    // A held left button has moved the drag distance from where it was pressed.
    bool movedIntoDrag(const QMouseEvent* event) const;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool selected_ = false;
    bool hovering_ = false;
    QPoint pressPoint_;
};

}  // namespace tavlen
