#pragma once
// One card of the look library: a 16:9 picture of the user's frame graded by the look (the
// ungraded frame, or a gradient of the look's own hue, while there is none) over the look's
// title. While the pointer is over it, the left half shows the frame before the look and a
// round button adds the look at the playhead. A click picks the look; a drag carries it to the
// timeline.
#include "model/timeline/FilterClip.h"

#include <QAbstractButton>
#include <QImage>

#include <functional>

class QToolButton;

namespace tavlen {

class FilterCard : public QAbstractButton {
    Q_OBJECT
public:
    FilterCard(FilterPreset preset, QWidget* parent = nullptr);

    FilterPreset preset() const { return preset_; }
    bool isSelectedCard() const { return selected_; }
    bool isHovering() const { return hovering_; }
    // The left half shows the ungraded frame: hovering, with a frame.
    bool showsBeforeAfter() const { return hovering_ && !source_.isNull(); }
    QToolButton* addButton() const { return add_; }
    const QImage& sourcePicture() const { return source_; }
    const QImage& gradedPicture() const { return graded_; }

    // Each changes only what differs.
    void setSelectedCard(bool selected);
    void setPictures(const QImage& source, const QImage& graded);
    void setOnAdd(std::function<void()> onAdd) { onAdd_ = std::move(onAdd); }
    // For tests and screenshots: hover as if the pointer were over the card.
    void setHovering(bool hovering);

    // The placeholder's two colours: the look's hue (its place among the looks, tenths of the
    // circle) at saturation 0.35, brightness 0.55, then saturation 0.25, brightness 0.25.
    static std::pair<QColor, QColor> placeholderColors(FilterPreset preset);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QFont titleFont() const;
    QRectF pictureRect() const;
    void placeAddButton();

    FilterPreset preset_;
    bool selected_ = false;
    bool hovering_ = false;
    QImage source_, graded_;
    QToolButton* add_;
    std::function<void()> onAdd_;
    QPoint pressPoint_;
};

}  // namespace tavlen
