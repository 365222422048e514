#pragma once
// One row of the animation sections: a 52-point label, a picker of the six preset kinds (with
// "Mixed" first while several clips differ) and, for a kind other than none, the length field
// and its unit. The section owns what a choice and a length do.
#include "Tavlen/editor/inspector/fields/NumberBinding.h"
#include "model/timeline/ClipPresetAnimation.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>

class QComboBox;
class QLabel;

namespace tavlen {

class InspectorScrubbableNumberField;

class ClipPresetRow final : public QWidget {
    Q_OBJECT
public:
    ClipPresetRow(std::string_view label, std::string_view help, NumberBinding length, QWidget* parent);

    // Shows `kind` (absent: "Mixed") and the length field for a kind other than none.
    void show(std::optional<ClipPresetKind> kind, double lengthUpper);

    QComboBox* picker() const { return picker_; }
    InspectorScrubbableNumberField* lengthField() const { return length_; }

    // A kind the user chose; "Mixed" reports nothing.
    std::function<void(ClipPresetKind)> onKind;

private:
    QComboBox* picker_;
    InspectorScrubbableNumberField* length_;
    QLabel* unit_;
    bool mixedListed_ = false;
};

}  // namespace tavlen
