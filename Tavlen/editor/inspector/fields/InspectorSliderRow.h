#pragma once
// A labelled inspector row: title, slider, number field (in display units: the value times
// `scale`) and an optional unit. Every write goes through the owner's binding, which applies it
// as one step of the project's live edit; the row closes the live edit when the slider is
// released, a scrub ends, or a number is typed or stepped, so the gesture is one undo step. A
// cancelled scrub cancels the live edit.
#include "Tavlen/editor/inspector/fields/NumberBinding.h"

#include <QWidget>

#include <string>

class QLabel;
class QSlider;

namespace tavlen {

class InspectorScrubbableNumberField;
class VideoEditProject;

class InspectorSliderRow : public QWidget {
    Q_OBJECT

public:
    struct Config {
        std::string title;  // an interface text, looked up
        double lower = 0, upper = 1;
        bool rebuildsPreview = true;
        double scale = 1;  // display units per model unit; positive
        int fractionDigits = 0;
        std::string unit;  // shown verbatim; empty for none
    };

    InspectorSliderRow(Config config, NumberBinding value, VideoEditProject* project, QWidget* parent = nullptr);

    // Shows the bound value again; also done on every change of the project's state.
    void refresh();

    QSlider* slider() const { return slider_; }
    InspectorScrubbableNumberField* numberField() const { return field_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* unitLabel() const { return unit_; }

    static constexpr int sliderSteps = 10000;

protected:
    // The window's locale follows the interface language: the title follows with it.
    void changeEvent(QEvent* event) override;

private:
    int sliderPosition(double v) const;
    double sliderValue(int position) const;
    void endLiveEdit();

    Config config_;
    NumberBinding value_;
    VideoEditProject* project_;
    QLabel* title_;
    QSlider* slider_;
    InspectorScrubbableNumberField* field_;
    QLabel* unit_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace tavlen
