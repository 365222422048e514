#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"

#include "Tavlen/editor/inspector/fields/ScrubbableNumberField.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {
// A borderless step button that draws its small chevron ("chevron.up" / "chevron.down") itself,
// at each paint in the palette's ink: the style's arrow is a faint grey that a theme switch left
// in the old theme's shade.
class StepButton : public QToolButton {
public:
    StepButton(Qt::ArrowType arrow, QWidget* parent) : QToolButton(parent), up_(arrow == Qt::UpArrow) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QColor ground = AppThemes::windowGround(palette(), group);
        // A secondary mark, darker while pressed; an open chevron in a semibold stroke.
        p.setPen(QPen(AppThemes::secondaryInk(palette().color(group, QPalette::WindowText), isDown() ? 1.0 : 0.7, ground),
                      1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QPointF c = QRectF(rect()).center();
        const double half = 3, rise = up_ ? -1.75 : 1.75;
        p.drawPolyline(QPolygonF({QPointF(c.x() - half, c.y() - rise), QPointF(c.x(), c.y() + rise),
                                  QPointF(c.x() + half, c.y() - rise)}));
    }

private:
    bool up_;
};

QToolButton* stepButton(Qt::ArrowType arrow, QWidget* parent) {
    auto* b = new StepButton(arrow, parent);
    b->setAutoRaise(true);  // borderless
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(InspectorScrubbableNumberField::stepperWidth, 9);
    return b;
}
}  // namespace

InspectorScrubbableNumberField::InspectorScrubbableNumberField(NumberBinding value, double lower, double upper,
                                                               int fractionDigits, int width, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), lower_(lower), upper_(std::max(lower, upper)),
      field_(new ScrubbableNumberField(this)), up_(stepButton(Qt::UpArrow, this)),
      down_(stepButton(Qt::DownArrow, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->setAlignment(Qt::AlignVCenter);
    QFont small = field_->font();
    small.setPixelSize(11);
    field_->setFont(small);
    field_->setFixedWidth(std::max(0, width - 13));
    row->addWidget(field_, 0, Qt::AlignVCenter);
    auto* stepper = new QVBoxLayout;
    stepper->setContentsMargins(0, 0, 0, 0);
    stepper->setSpacing(0);
    stepper->addWidget(up_);
    stepper->addWidget(down_);
    row->addLayout(stepper);
    setFixedWidth(width);

    instantHelp(up_, std::string("Increase by 1"));
    instantHelp(down_, std::string("Decrease by 1"));
    connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });

    field_->setRange(lower_, upper_);
    field_->setFractionDigits(fractionDigits);
    field_->onCommit = [this](double v) {
        value_.write(v);
        refresh();
    };
    field_->onWheelStep = [this](int notches, double from) {
        stepFrom(from, notches);
        // The box is still typed into, so it shows what was written itself.
        field_->showEditedValue(value_.value());
    };
    field_->onScrubBegin = [this] {
        if (onScrubBegin) onScrubBegin();
    };
    field_->onScrubChanged = [this](double v) {
        if (onScrubChanged) onScrubChanged(v);
    };
    field_->onScrubEnd = [this] {
        if (onScrubEnd) onScrubEnd();
        refresh();
    };
    field_->onScrubCancel = [this] {
        if (onScrubCancel) onScrubCancel();
        refresh();
    };
    refresh();
}

void InspectorScrubbableNumberField::setBinding(NumberBinding value) {
    value_ = std::move(value);
    refresh();
}

void InspectorScrubbableNumberField::setRange(double lower, double upper) {
    lower_ = lower;
    upper_ = std::max(lower, upper);
    field_->setRange(lower_, upper_);
    refresh();
}

void InspectorScrubbableNumberField::setFractionDigits(int digits) {
    if (field_->fractionDigits() == digits) return;
    field_->setFractionDigits(digits);
    // Shown again in the new digits, unless it is being typed into or scrubbed.
    field_->showValue(value_.value());
}

void InspectorScrubbableNumberField::setFormatLocale(const QLocale& locale) {
    field_->setFormatLocale(locale);
    refresh();
}

void InspectorScrubbableNumberField::refresh() {
    PerfCounters::countBody("InspectorScrubbableNumberField");
    const double v = value_.value();
    field_->showValue(v);
    up_->setEnabled(!(v >= upper_));
    down_->setEnabled(!(v <= lower_));
}

void InspectorScrubbableNumberField::step(double by) { stepFrom(value_.value(), by); }

void InspectorScrubbableNumberField::stepFrom(double v, double by) {
    // One displayed unit whatever the fraction digits; the sum is clamped into the field's range,
    // not rounded, so a value already outside it lands on the nearer end.
    const double next = std::clamp(v + by, lower_, upper_);
    if (std::isfinite(next)) value_.write(next);
    refresh();
}

}  // namespace tavlen
