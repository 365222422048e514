#pragma once
// One drawn shape (line, rectangle, square, circle, arc): its colour, fill, line width and
// geometry, its animation, how long it shows, and Delete. Sliders and scrubs are live edits
// of one undo step each; the colour well, "Filled" and a typed length are one edit each.
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/ShapeSectionParts.h"

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavlen {

class InspectorColorWell;
class InspectorDurationField;
class InspectorSliderRow;
class ShapeAnimationControls;

class DrawnShapeSection final : public InspectorSection {
    Q_OBJECT
public:
    DrawnShapeSection(const InspectorContext& context, ShapeAnnotation shape, QWidget* parent);
    void refresh() override;

    QLabel* titleLabel() const { return title_; }
    QLabel* symbolLabel() const { return symbol_; }
    InspectorColorWell* colorWell() const { return color_; }
    QCheckBox* filledToggle() const { return filled_; }
    InspectorSliderRow* lineWidthRow() const { return lineWidth_; }
    const std::vector<InspectorSliderRow*>& geometryRows() const { return geometry_; }
    ShapeAnimationControls* animation() const { return animation_; }
    InspectorDurationField* showsFor() const { return showsFor_; }
    QPushButton* deleteButton() const { return delete_; }

private:
    ShapeSectionParts parts_;
    QLabel* title_ = nullptr;
    QLabel* symbol_ = nullptr;
    InspectorColorWell* color_ = nullptr;
    QCheckBox* filled_ = nullptr;
    InspectorSliderRow* lineWidth_ = nullptr;
    std::vector<InspectorSliderRow*> geometry_;
    ShapeAnimationControls* animation_ = nullptr;
    InspectorDurationField* showsFor_ = nullptr;
    QPushButton* delete_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace tavlen
