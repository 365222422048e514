#pragma once
// The transition after a main-track clip: the block of the clip's sections and the section of
// a selected seam. The kind is one edit that keeps the stored length; the length slider is a
// live edit bounded by what the seam allows; Apply to All and Clear All act on the main track.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "model/edits/TransitionEdits.h"

class QLabel;
class QPushButton;

namespace tavlen {

class InspectorSlider;
class TransitionPickerButton;

class TransitionControls final : public QWidget {
    Q_OBJECT
public:
    // `outgoing` is the clip before the seam; the clip after it is read from the main track.
    TransitionControls(const InspectorContext& context, const platform::Uuid& outgoing, QWidget* parent,
                       std::optional<TransitionSeam> seam = std::nullopt);
    void refresh();

    // The transition picker button: its grid offers every kind, those the seam does not allow
    // disabled.
    TransitionPickerButton* picker() const { return picker_; }
    InspectorSlider* durationSlider() const { return slider_; }
    QLabel* durationLabel() const { return value_; }
    QLabel* apartNote() const { return apart_; }
    QLabel* tooShortNote() const { return tooShort_; }
    QLabel* lengthNote() const { return lengthNote_; }
    QPushButton* applyToAllButton() const { return applyAll_; }
    QPushButton* clearAllButton() const { return clearAll_; }

    // The seam as it is now in the project's state, else the one the block was built for.
    std::optional<TransitionSeam> seam() const;

private:
    void liveDuration(double seconds);

    InspectorContext context_;
    platform::Uuid outgoing_;
    std::optional<TransitionSeam> captured_;
    TransitionPickerButton* picker_;
    QLabel* apart_;
    QLabel* tooShort_;
    QWidget* durationRow_;
    InspectorSlider* slider_;
    QLabel* value_;
    QLabel* lengthNote_;
    QPushButton* applyAll_;
    QPushButton* clearAll_;
};

class TransitionSeamSection final : public InspectorSection {
    Q_OBJECT
public:
    TransitionSeamSection(const InspectorContext& context, TransitionSeam seam, QWidget* parent);
    void refresh() override;

    QLabel* betweenLabel() const { return between_; }
    TransitionControls* controls() const { return controls_; }
    QPushButton* removeButton() const { return remove_; }

private:
    InspectorContext context_;
    TransitionSeam seam_;
    QLabel* between_;
    TransitionControls* controls_;
    QPushButton* remove_;
};

}  // namespace tavlen
