#pragma once
// The inspector's number control: a scrubbable number field and, beside it, two small step
// buttons that add or take away one displayed unit (clamped into the range, never rounded).
// Typing and stepping write through the binding; a scrub reports through the scrub callbacks
// only. refresh() shows the bound value again (the owner calls it when its model changes). A
// wheel notch over the box while it is typed into steps like the buttons and leaves the box in
// the edit, so the next notch steps again.
#include "Tavlen/editor/inspector/fields/NumberBinding.h"

#include <QWidget>

#include <functional>

class QToolButton;

namespace tavlen {

class ScrubbableNumberField;

class InspectorScrubbableNumberField : public QWidget {
    Q_OBJECT

public:
    InspectorScrubbableNumberField(NumberBinding value, double lower, double upper, int fractionDigits, int width,
                                   QWidget* parent = nullptr);

    void setBinding(NumberBinding value);
    void setRange(double lower, double upper);
    void setFractionDigits(int digits);
    // The locale numbers are shown and read in; the widget's own locale until set.
    void setFormatLocale(const QLocale& locale);
    void refresh();
    // What a step button does, `by` displayed units at once.
    void step(double by);

    std::function<void()> onScrubBegin;
    std::function<void(double)> onScrubChanged;
    std::function<void()> onScrubEnd;
    std::function<void()> onScrubCancel;

    ScrubbableNumberField* field() const { return field_; }
    QToolButton* increaseButton() const { return up_; }
    QToolButton* decreaseButton() const { return down_; }

    static constexpr int stepperWidth = 11;
    static constexpr int spacing = 2;

private:
    void stepFrom(double v, double by);

    NumberBinding value_;
    double lower_, upper_;
    ScrubbableNumberField* field_;
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace tavlen
