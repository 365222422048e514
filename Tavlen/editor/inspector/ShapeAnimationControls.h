#pragma once
// The "Animation" block of a drawn shape: how it comes in and goes out, how long each takes,
// and a warning when the two together are longer than the shape lasts.
#include "Tavlen/editor/inspector/ShapeSectionParts.h"

#include <QWidget>

#include <array>

class QComboBox;
class QLabel;

namespace tavlen {

class InspectorScrubbableNumberField;

class ShapeAnimationControls final : public QWidget {
    Q_OBJECT
public:
    ShapeAnimationControls(const ShapeSectionParts& parts, QWidget* parent);
    void refresh();

    // 0: "In", 1: "Out".
    QComboBox* picker(int row) const { return pickers_[static_cast<std::size_t>(row)]; }
    InspectorScrubbableNumberField* length(int row) const { return lengths_[static_cast<std::size_t>(row)]; }
    QLabel* warning() const { return warning_; }

private:
    const ShapeSectionParts& parts_;
    std::array<QComboBox*, 2> pickers_{};
    std::array<InspectorScrubbableNumberField*, 2> lengths_{};
    std::array<QWidget*, 2> lengthBoxes_{};
    QLabel* warning_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace tavlen
