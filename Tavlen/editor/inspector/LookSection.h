#pragma once
// One look: its preset's name, its strength (a live edit per drag), how long it lasts, and
// Delete. The preset and the timing are changed in the library and on the timeline.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "model/timeline/FilterClip.h"

class QLabel;
class QPushButton;

namespace tavlen {

class InspectorSliderRow;

class LookSection final : public InspectorSection {
    Q_OBJECT
public:
    LookSection(const InspectorContext& context, FilterClip look, QWidget* parent);
    void refresh() override;

    QLabel* nameLabel() const { return name_; }
    InspectorSliderRow* strengthRow() const { return strength_; }
    QLabel* durationLabel() const { return duration_; }
    QPushButton* deleteButton() const { return delete_; }

private:
    const FilterClip& current() const;

    InspectorContext context_;
    FilterClip look_;
    QLabel* name_ = nullptr;
    InspectorSliderRow* strength_ = nullptr;
    QLabel* duration_ = nullptr;
    QPushButton* delete_ = nullptr;
};

}  // namespace tavlen
