/*
 * Keeps a slider and a number field in step with one bound model value. The slider works in whole
 * positions across the range and the field in display units, so input from either is converted
 * back to model units before it is written. After a slider move or a scrub step, refresh() reads
 * the binding again, so the controls follow what the owner made of the write. The project may be
 * null: the row then still reads and writes, with no live edit around it.
 */
#include "Tavlen/editor/inspector/fields/InspectorSliderRow.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/editor/inspector/fields/NotchSlider.h"
#include "Tavlen/editor/widgets/ToneInk.h"
#include "model/project/Localized.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {
QLabel* captionLabel(const QString& text, int pixelSize, QWidget* parent, double alpha = 0.6) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    label->setTextFormat(Qt::PlainText);
    // Secondary text that follows the theme, kept at small-text contrast.
    keepSecondaryInk(label, alpha);
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return label;
}
}  // namespace

InspectorSliderRow::InspectorSliderRow(Config config, NumberBinding value, VideoEditProject* project, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), value_(std::move(value)), project_(project) {
    // Writes divide by the scale, so zero, a negative, NaN or infinity falls back to 1; the
    // negated test is what catches NaN.
    if (!(config_.scale > 0) || !std::isfinite(config_.scale)) config_.scale = 1;
    config_.upper = std::max(config_.lower, config_.upper);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    title_ = captionLabel(QString::fromStdString(localized(config_.title)), 11, this);
    title_->setFixedWidth(68);
    row->addWidget(title_, 0, Qt::AlignVCenter);

    auto* slider = new NotchSlider(this);
    slider_ = slider;
    slider_->setRange(0, sliderSteps);
    slider_->setPageStep(sliderSteps / 10);
    row->addWidget(slider_, 1, Qt::AlignVCenter);

    const double scale = config_.scale;
    // With a scale of 100, a model value of 0.25 shows as 25, and a typed 40 is written as 0.4.
    NumberBinding shown{[this, scale] { return value_.value() * scale; },
                        [this, scale](double v) {
                            value_.write(v / scale);
                            endLiveEdit();
                        }};
    field_ = new InspectorScrubbableNumberField(shown, config_.lower * scale, config_.upper * scale,
                                                config_.fractionDigits, 50, this);
    row->addWidget(field_, 0, Qt::AlignVCenter);
    // Stepped as the field's buttons step it: one displayed unit a notch, one undo step.
    slider->onNotches = [this](int notches) { field_->step(notches); };
    field_->onScrubBegin = [this] {
        if (project_) project_->beginLiveEdit();
    };
    // Leaves the live edit open, so the writes of one scrub stay together until it ends or is
    // cancelled.
    field_->onScrubChanged = [this, scale](double v) {
        value_.write(v / scale);
        refresh();
    };
    field_->onScrubEnd = [this] { endLiveEdit(); };
    field_->onScrubCancel = [this] {
        if (project_) project_->cancelLiveEdit();
        refresh();
    };

    if (!config_.unit.empty()) {
        // A unit is a glyph or two of the smallest type (a degree sign is a thin ring): in the
        // full ink its drawn pixels stay readable.
        unit_ = captionLabel(QString::fromStdString(config_.unit), 10, this, 1.0);
        unit_->setFixedWidth(10);
        row->addWidget(unit_, 0, Qt::AlignVCenter);
    }

    // The slider writes while it moves; its release ends the gesture. A step of the slider by
    // click or key has no release: it is a gesture of its own.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        // setValue() in refresh() lands here too. Without this return the slider's rounding would
        // be written back: over 0 to 1, a model value of 0.33333 sits at position 3333 and would
        // become 0.3333.
        if (refreshing_) return;
        value_.write(sliderValue(position));
        refresh();
        if (!slider_->isSliderDown()) endLiveEdit();
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] { endLiveEdit(); });
    if (project_) connect(project_, &VideoEditProject::stateChanged, this, [this] { refresh(); });
    refresh();
}

// Over -50 to 50, a value of 25 is 0.75 of the span and gives 7500; sliderValue(7500) gives 25
// again. Values outside the range stop at the ends, and an empty range or a value that is not
// finite gives 0, which avoids a division by zero.
int InspectorSliderRow::sliderPosition(double v) const {
    const double span = config_.upper - config_.lower;
    if (!(span > 0) || !std::isfinite(v)) return 0;
    return static_cast<int>(std::lround(std::clamp((v - config_.lower) / span, 0.0, 1.0) * sliderSteps));
}

double InspectorSliderRow::sliderValue(int position) const {
    return config_.lower + (config_.upper - config_.lower) * position / static_cast<double>(sliderSteps);
}

void InspectorSliderRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) title_->setText(QString::fromStdString(localized(config_.title)));
}

void InspectorSliderRow::endLiveEdit() {
    if (project_) project_->endLiveEdit(config_.rebuildsPreview);
}

void InspectorSliderRow::refresh() {
    PerfCounters::countBody("InspectorSliderRow");
    refreshing_ = true;
    const int position = sliderPosition(value_.value());
    // A handle being dragged stays under the pointer, even when the bound value reads back
    // differently.
    if (slider_->value() != position && !slider_->isSliderDown()) slider_->setValue(position);
    refreshing_ = false;
    field_->refresh();
}

}  // namespace tavlen
