#pragma once
// A compact number field that is typed into after a click, or scrubbed by dragging sideways.
// It refuses keyboard focus except while a click has asked for editing. A scrub reports through
// the four scrub callbacks and never commits; typing commits through onCommit when editing ends
// (Return, Tab, a click elsewhere), clamped into the range but not rounded, and only when the
// person changed the text. A field being typed into or scrubbed is never overwritten by
// showValue(). Escape, a hidden window, the application losing the front or a missed mouse
// release cancel a scrub and put the start value back. A wheel notch over the field while it is
// typed into reports a step (onWheelStep); any other wheel goes on to what holds the field.
#include "Tavlen/editor/inspector/fields/NumberFieldFormatter.h"
#include "Tavlen/editor/inspector/fields/ScrubGesture.h"
#include "Tavlen/editor/inspector/fields/WheelNotches.h"

#include <QLineEdit>

#include <functional>

class QTimer;

namespace tavlen {

class ScrubbableNumberField : public QLineEdit {
    Q_OBJECT

public:
    explicit ScrubbableNumberField(QWidget* parent = nullptr);

    double minValue() const { return range_.minValue; }
    double maxValue() const { return range_.maxValue; }
    int fractionDigits() const { return range_.fractionDigits; }
    // `maxValue` is raised to `minValue` when given below it.
    void setRange(double minValue, double maxValue);
    void setFractionDigits(int digits);
    // Numbers are shown and read in the widget's locale, which it takes from its window's.
    void setFormatLocale(const QLocale& locale) { setLocale(locale); }
    const NumberFieldFormatter& formatter() const { return formatter_; }

    double currentValue() const { return currentValue_; }
    // The model's value: shown unless the field is being typed into or scrubbed. A field that
    // has the focus but whose text the person has not changed shows it too.
    void showValue(double value);
    // Holds text the person typed and has not committed.
    bool isTypedInto() const;

    // The keys that scrub ten units per point: Alt, or Ctrl where the desktop keeps Alt-drag.
    static bool fastKeysHeld(Qt::KeyboardModifiers keys);

    bool isScrubbing() const { return scrubbing_; }
    bool isEditing() const { return editing_; }
    // Ends typing without committing it: the field shows its value again and gives up the
    // focus (the project's undo taking the key, say).
    void abandonEditing();
    // While typing: shows `value` as the field's value, selected, and stays in the edit (a wheel
    // step that was written).
    void showEditedValue(double value);

    std::function<void(double)> onCommit;
    std::function<void()> onScrubBegin;
    std::function<void(double)> onScrubChanged;
    std::function<void()> onScrubEnd;
    std::function<void()> onScrubCancel;
    // Whole notches of the wheel (up positive) and the value they step from: the typed number,
    // clamped into the range, or the field's value when the text reads as none.
    std::function<void(int notches, double from)> onWheelStep;

    // Seconds on a steady clock; tests hand in their own.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
    void setLeftButtonState(std::function<bool()> isDown) { leftButtonDown_ = std::move(isDown); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showText(double value);
    void endTracking(ScrubGesture::Outcome outcome);
    void apply(const ScrubGesture::Step& step);
    void interruptIfLost();
    void commitText();
    void beginEditing();
    void endEditing();

    ScrubRange range_;
    NumberFieldFormatter formatter_;
    double currentValue_ = 0;
    bool scrubbing_ = false;
    bool editing_ = false;
    WheelNotches wheelNotches_;
    ScrubGesture gesture_;
    QTimer* poll_;
    QMetaObject::Connection activeWatch_;
    std::function<double()> clock_;
    std::function<bool()> leftButtonDown_;
};

}  // namespace tavlen
