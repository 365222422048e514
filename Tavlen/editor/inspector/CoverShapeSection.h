#pragma once
// One blur or mosaic cover: its strength, width and height, how long it shows, and Delete.
// No colour, fill or animation: a cover only hides the picture under its frame.
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/ShapeSectionParts.h"

#include <vector>

class QLabel;
class QPushButton;

namespace tavlen {

class InspectorDurationField;
class InspectorSliderRow;

class CoverShapeSection final : public InspectorSection {
    Q_OBJECT
public:
    CoverShapeSection(const InspectorContext& context, ShapeAnnotation shape, QWidget* parent);
    void refresh() override;

    QLabel* titleLabel() const { return title_; }
    QLabel* symbolLabel() const { return symbol_; }
    // Strength, width, height.
    const std::vector<InspectorSliderRow*>& rows() const { return rows_; }
    InspectorDurationField* showsFor() const { return showsFor_; }
    QPushButton* deleteButton() const { return delete_; }

private:
    ShapeSectionParts parts_;
    QLabel* title_ = nullptr;
    QLabel* symbol_ = nullptr;
    std::vector<InspectorSliderRow*> rows_;
    InspectorDurationField* showsFor_ = nullptr;
    QPushButton* delete_ = nullptr;
};

}  // namespace tavlen
