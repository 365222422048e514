/*
 * Ties a number owned elsewhere to a whole-number slider and a readout. The value comes in through
 * get_ when refresh() runs and goes out through set_ when the slider moves; no copy of it is kept
 * here. The slider counts steps from the lower end, and sliderValue() turns that count back into a
 * value. quiet_ marks moves made by refresh(), so that showing a value never writes it back.
 */
#include "Tavlen/subtitles/LabeledSlider.h"

#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavlen {

LabeledSlider::LabeledSlider(std::string label, Range range, double step, std::function<double()> get,
                             std::function<void(double)> set, std::function<QString(double)> readout, QWidget* parent)
    : QWidget(parent), labelKey_(std::move(label)), range_(range), step_(step > 0 ? step : 1), get_(std::move(get)),
      set_(std::move(set)), format_(std::move(readout)) {
    setObjectName("LabeledSlider");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    label_ = new QLabel(this);
    top->addWidget(label_);
    top->addStretch(1);
    readout_ = new QLabel(this);
    readout_->setObjectName("Readout");
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(label_->font().pointSizeF());
    readout_->setFont(digits);
    InspectorWidgets::setSecondary(readout_, 0.7);
    top->addWidget(readout_);
    column->addLayout(top);
    slider_ = new QSlider(Qt::Horizontal, this);
    // Rounded, not cut off: for 0 to 0.3 in steps of 0.1 the division gives just under 3, and
    // truncation would lose the last step.
    slider_->setRange(0, static_cast<int>(std::lround((range_.upper - range_.lower) / step_)));
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    column->addWidget(slider_);
    // The readout is not touched here; it changes when refresh() next runs.
    connect(slider_, &QSlider::valueChanged, this, [this] {
        if (quiet_) return;
        if (set_) set_(sliderValue());
    });
    // Keyboard and wheel steps change the value without the pressed and released signals, so set_
    // can also run outside such a pair.
    connect(slider_, &QSlider::sliderPressed, this, [this] {
        if (onEditingChanged) onEditingChanged(true);
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (onEditingChanged) onEditingChanged(false);
    });
    label_->setText(InspectorWidgets::text(labelKey_));
    refresh();
}

// With a lower end of 10 and a step of 5, position 3 stands for 25.
double LabeledSlider::sliderValue() const { return range_.lower + slider_->value() * step_; }

void LabeledSlider::setLabel(std::string label) {
    if (label == labelKey_) return;
    labelKey_ = std::move(label);
    label_->setText(InspectorWidgets::text(labelKey_));
}

void LabeledSlider::refresh() {
    PerfCounters::countBody("LabeledSlider");
    const double value = get_ ? get_() : range_.lower;
    readout_->setText(format_ ? format_(value) : QString::number(value));
    // The slider sits at the step nearest the value (at an end beyond the range); it does not
    // write back, so a value between steps keeps its value.
    double position = std::isfinite(value) ? (value - range_.lower) / step_ : 0;
    // Clamped before rounding, so a value far out of range cannot overflow the int. Example: for 0
    // to 1 in steps of 0.25, 0.6 gives 2.4 and the slider rests at 2, while the readout is made
    // from 0.6.
    position = std::clamp(position, 0.0, static_cast<double>(slider_->maximum()));
    const int at = static_cast<int>(std::lround(position));
    if (slider_->value() != at) {
        quiet_ = true;
        slider_->setValue(at);
        quiet_ = false;
    }
}

void LabeledSlider::changeEvent(QEvent* event) {
    // The key is kept rather than the shown text, so the label can be looked up again in the new
    // language.
    if (event->type() == QEvent::LanguageChange) label_->setText(InspectorWidgets::text(labelKey_));
    QWidget::changeEvent(event);
}

}  // namespace tavlen
