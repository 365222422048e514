#pragma once
// The small pieces every inspector section is built from: titles, captions, notes, dividers,
// small buttons with symbols and instant help, a slider over a range of real numbers that
// reports its gesture, and the base of a section that re-reads the project in place.
#include "Tavlen/media/tooltips/HelpShortcut.h"

#include "Tavlen/editor/inspector/fields/NotchSlider.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QToolButton;
class QPushButton;
class QFrame;
class QHBoxLayout;
class QVBoxLayout;

namespace tavlen {

// A section shows the state as it is now: the column calls refresh() on every change instead
// of building the section again, so a gesture in progress keeps its widget.
class InspectorSection : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void refresh() = 0;

    // What a section shows of the playhead's time. On a tick of the clock the column refreshes
    // the section only when this differs from what it showed, so a playing clock does not
    // re-read a section that would show the same. A section that reads the clock says here
    // what of it it shows (the time itself where every moment can differ); the rest show none.
    struct TimeView {
        double time = 0;
        int marks = 0;
        friend bool operator==(const TimeView&, const TimeView&) = default;
    };
    virtual TimeView timeView(double /*playhead*/) const { return {}; }
};

namespace InspectorWidgets {

QString text(std::string_view english);  // the interface text, looked up
QLabel* titleLabel(std::string_view english, QWidget* parent);   // callout font, medium weight
QLabel* captionLabel(std::string_view english, QWidget* parent);  // caption font, secondary
QLabel* noteLabel(std::string_view english, QWidget* parent);     // smallest caption, tertiary, wrapping
QLabel* digits(QWidget* parent, int width);                 // numbers of equal width, right-aligned
QFrame* divider(QWidget* parent);
// Lays out `section`: a divider, 16 points above the returned column of rows `spacing` apart.
QVBoxLayout* dividedColumn(QWidget* section, int spacing);
// The transform rows' form: a 58-point title and a flexible space, added to `column`; the
// caller adds the row's controls to the returned row.
QHBoxLayout* rowForm(std::string_view english, QWidget* parent, QVBoxLayout* column);
// A small push button; `destructive` draws it in the destructive red.
QPushButton* button(std::string_view english, std::string_view symbol, QWidget* parent, bool destructive = false);
// A borderless mini button that shows only a symbol.
QToolButton* symbolButton(std::string_view symbol, QWidget* parent);
void help(QWidget* control, std::string_view english, std::optional<HelpShortcut> shortcut = std::nullopt);
// The tint of keyframe diamonds and flip toggles in the current colour theme.
QColor tint();
void setSecondary(QLabel* label, double alpha);

}  // namespace InspectorWidgets

// A horizontal slider over lower ... upper. A drag reports each value and its release; a
// click or key that moves the slider reports one value and a release at once. It takes focus
// from a click or Tab; a wheel notch while it has focus moves the value by one notch step (a
// hundredth of the range unless told), reported as one value and a release.
class InspectorSlider : public NotchSlider {
    Q_OBJECT
public:
    InspectorSlider(double lower, double upper, QWidget* parent = nullptr);
    void setBounds(double lower, double upper);
    void showValue(double v);  // without reporting
    double realValue() const;
    double lower() const { return lower_; }
    double upper() const { return upper_; }
    void setNotchStep(double step) { notchStep_ = step; }
    double notchStep() const { return notchStep_ > 0 ? notchStep_ : (upper_ - lower_) / 100; }
    // The value last shown, or the slider's own when none was (or it moved since).
    double shownValue() const { return shown_ ? *shown_ : realValue(); }
    // The shown value moved by `notches` steps, reported as one value and a release.
    void stepBy(int notches);

    std::function<void(double)> onChange;
    std::function<void()> onRelease;

    static constexpr int steps = 10000;

private:
    double lower_, upper_;
    double notchStep_ = 0;
    std::optional<double> shown_;
    bool quiet_ = false;
};

}  // namespace tavlen
