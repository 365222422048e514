#pragma once
// One card of the look library: a 16:9 picture of the user's frame graded by the look (the
// ungraded frame, or a gradient of the look's own hue, while there is none) over the look's
// title. While the pointer is over it, the left half shows the frame before the look and a
// round button adds the look at the playhead. A click picks the look; a drag carries it to the
// timeline.
#include "model/timeline/FilterClip.h"
#include "Tavlen/editor/widgets/LibraryCard.h"

#include <QImage>

#include <functional>

class QToolButton;

namespace tavlen {

class FilterCard : public LibraryCard {
    Q_OBJECT
public:
    FilterCard(FilterPreset preset, QWidget* parent = nullptr);

    FilterPreset preset() const { return preset_; }
    // The left half shows the ungraded frame: hovering, with a frame.
    bool showsBeforeAfter() const { return isHovering() && !source_.isNull(); }
    QToolButton* addButton() const { return add_; }
    const QImage& sourcePicture() const { return source_; }
    const QImage& gradedPicture() const { return graded_; }

    // Changes only what differs.
    void setPictures(const QImage& source, const QImage& graded);
    void setOnAdd(std::function<void()> onAdd) { onAdd_ = std::move(onAdd); }

    // The placeholder's two colours: the look's hue (its place among the looks, tenths of the
    // circle) at saturation 0.35, brightness 0.55, then saturation 0.25, brightness 0.25.
    static std::pair<QColor, QColor> placeholderColors(FilterPreset preset);

protected:
    void hoveringChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void placeAddButton();

    FilterPreset preset_;
    QImage source_, graded_;
    QToolButton* add_;
    std::function<void()> onAdd_;
};

}  // namespace tavlen
