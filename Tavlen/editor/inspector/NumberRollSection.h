#pragma once
// The rolling number of a text overlay: style, from and to, how long it rolls and after what
// wait, decimals, grouping, prefix and suffix. Writes leave an overlay without a roll alone;
// such an overlay shows the default roll.
#include "Tavlen/editor/inspector/TextSectionParts.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tavlen {

class NumberRollSection final : public QWidget {
    Q_OBJECT
public:
    NumberRollSection(const TextSectionParts& parts, QWidget* parent);
    void refresh();

    QComboBox* stylePicker() const { return style_; }
    InspectorScrubbableNumberField* fromField() const { return from_; }
    InspectorScrubbableNumberField* toField() const { return to_; }
    InspectorScrubbableNumberField* durationField() const { return duration_; }
    InspectorScrubbableNumberField* delayField() const { return delay_; }
    QSpinBox* decimalsStepper() const { return decimals_; }
    QLabel* decimalsLabel() const { return decimalsLabel_; }
    QCheckBox* thousandsToggle() const { return thousands_; }
    QLineEdit* prefixField() const { return prefix_; }
    QLineEdit* suffixField() const { return suffix_; }

private:
    NumberRoll roll() const;
    // One field of the roll, only when the overlay has one.
    void commitRoll(const std::function<void(NumberRoll&)>& change) const;

    const TextSectionParts& parts_;
    QComboBox* style_ = nullptr;
    InspectorScrubbableNumberField* from_ = nullptr;
    InspectorScrubbableNumberField* to_ = nullptr;
    InspectorScrubbableNumberField* duration_ = nullptr;
    InspectorScrubbableNumberField* delay_ = nullptr;
    QSpinBox* decimals_ = nullptr;
    QLabel* decimalsLabel_ = nullptr;
    QCheckBox* thousands_ = nullptr;
    QLineEdit* prefix_ = nullptr;
    QLineEdit* suffix_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace tavlen
