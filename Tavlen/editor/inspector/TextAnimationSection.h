#pragma once
// How a text overlay comes in, goes out and whether it keeps moving: three pickers, two
// lengths, intensity and focus start, and the warnings about settings that will not look as
// the user expects.
#include "Tavlen/editor/inspector/TextSectionParts.h"

#include <QWidget>

#include <QStringList>

#include <array>
#include <vector>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace tavlen {

class TextAnimationSection final : public QWidget {
    Q_OBJECT
public:
    TextAnimationSection(const TextSectionParts& parts, QWidget* parent);
    void refresh();

    // 0: "In", 1: "Out", 2: "Emphasis".
    QComboBox* picker(int row) const { return pickers_[static_cast<std::size_t>(row)]; }
    InspectorScrubbableNumberField* length(int row) const { return lengths_[static_cast<std::size_t>(row)]; }
    InspectorSliderRow* intensityRow() const { return intensity_; }
    InspectorSliderRow* focusRow() const { return focus_; }
    // The warnings shown now, in order.
    QStringList warnings() const;
    // The labels shown, in their order.
    std::vector<QLabel*> warningLabels() const;

private:
    const TextSectionParts& parts_;
    std::array<QComboBox*, 3> pickers_{};
    std::array<InspectorScrubbableNumberField*, 2> lengths_{};
    std::array<QWidget*, 2> lengthBoxes_{};
    InspectorSliderRow* intensity_ = nullptr;
    InspectorSliderRow* focus_ = nullptr;
    QVBoxLayout* warningColumn_ = nullptr;
    std::vector<QLabel*> warnings_;
    bool refreshing_ = false;
};

}  // namespace tavlen
