/*
 * Builds the inspector's labels, buttons and row layouts in shared sizes and inks, and maps a
 * range of real numbers onto an integer slider. InspectorSlider keeps the exact value last shown
 * beside its handle position, because the position can only express ten thousandths of the range.
 * Moves of the handle arrive through valueChanged and wheel notches through stepBy, and both
 * report onChange before onRelease. Values from the project enter through showValue, which moves
 * the handle silently.
 */
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/widgets/FaintDivider.h"

#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace InspectorWidgets {

QString text(std::string_view english) { return QString::fromStdString(localized(english)); }

namespace {
QLabel* label(std::string_view english, QWidget* parent, int pixelSize, QFont::Weight weight, double alpha) {
    // An empty text skips the lookup, so a label can be created blank and filled later.
    auto* l = new QLabel(english.empty() ? QString() : text(english), parent);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    l->setFont(f);
    if (alpha < 1) setSecondary(l, alpha);
    return l;
}
}  // namespace

void setSecondary(QLabel* l, double alpha) {
    // Fainter, only as far as it still reads; a theme switch takes it along.
    if (alpha < 1) keepSecondaryInk(l, alpha);
    else keepToneInk(l, QColor());
}

QLabel* titleLabel(std::string_view english, QWidget* parent) { return label(english, parent, 13, QFont::Medium, 1); }
QLabel* captionLabel(std::string_view english, QWidget* parent) { return label(english, parent, 11, QFont::Normal, 0.6); }
QLabel* noteLabel(std::string_view english, QWidget* parent) {
    QLabel* l = label(english, parent, 10, QFont::Normal, 0.45);
    l->setWordWrap(true);
    return l;
}

QLabel* digits(QWidget* parent, int width) {
    auto* l = new QLabel(parent);
    QFont f = l->font();
    f.setPixelSize(11);
    f.setStyleHint(QFont::Monospace);
    l->setFont(f);
    // The fixed width keeps the rest of the row from shifting as the number gains or loses digits.
    l->setFixedWidth(width);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QFrame* divider(QWidget* parent) { return new FaintDivider(parent); }

QVBoxLayout* dividedColumn(QWidget* section, int spacing) {
    auto* outer = new QVBoxLayout(section);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(16);
    outer->addWidget(divider(section));
    // The rows get a nested layout of their own, so their spacing does not affect the gap below
    // the divider.
    auto* column = new QVBoxLayout;
    column->setSpacing(spacing);
    outer->addLayout(column);
    return column;
}

QHBoxLayout* rowForm(std::string_view english, QWidget* parent, QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    QLabel* label = captionLabel(english, parent);
    label->setFixedWidth(58);
    row->addWidget(label);
    // The stretch follows the title at once, so controls the caller adds afterwards are pushed to
    // the right edge.
    row->addStretch(1);
    column->addLayout(row);
    return row;
}

QPushButton* button(std::string_view english, std::string_view symbol, QWidget* parent, bool destructive) {
    auto* b = new QPushButton(text(english), parent);
    if (!symbol.empty()) b->setIcon(SymbolIcon::icon(symbol));
    QFont f = b->font();
    f.setPixelSize(11);
    b->setFont(f);
    // Without this, Enter in a dialog could press the button. Tab focus alone, set next, means a
    // click leaves the focus where it was.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    if (destructive) keepToneInk(b, QColor(0xc0, 0x39, 0x2b), QPalette::ButtonText);
    return b;
}

QToolButton* symbolButton(std::string_view symbol, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(12, 12));
    const QIcon icon = SymbolIcon::icon(symbol);
    // A symbol without an icon is shown as its own characters. The size is passed along because a
    // string_view need not end in a null.
    if (icon.isNull()) b->setText(QString::fromUtf8(symbol.data(), static_cast<int>(symbol.size())));
    else b->setIcon(icon);
    return b;
}

void help(QWidget* control, std::string_view english, std::optional<HelpShortcut> shortcut) {
    instantHelp(control, std::string(english), std::move(shortcut));
}

QColor tint() {
    const AppTheme theme = AppThemeStore::shared().theme();
    return theme == AppTheme::forest ? AppThemes::accentColor(theme) : QColor(48, 176, 199);
}

}  // namespace InspectorWidgets

// Bounds given in reverse collapse to a range of no length at the lower one: 5 and 3 become 5 to
// 5. setBounds keeps the same rule.
InspectorSlider::InspectorSlider(double lower, double upper, QWidget* parent)
    : NotchSlider(parent), lower_(lower), upper_(std::max(lower, upper)) {
    setRange(0, steps);
    setPageStep(steps / 10);
    onNotches = [this](int notches) { stepBy(notches); };
    connect(this, &QSlider::valueChanged, this, [this](int) {
        // Set while showValue moves the handle, so that showing a project value is not reported
        // back as an edit.
        if (quiet_) return;
        // The handle has moved, so the remembered value no longer applies. It is dropped before
        // onChange so that a callback reading shownValue gets the new position.
        shown_.reset();
        if (onChange) onChange(realValue());
        // A click on the groove or a key moves it without a drag: one whole gesture.
        if (!isSliderDown() && onRelease) onRelease();
    });
    connect(this, &QSlider::sliderReleased, this, [this] {
        if (onRelease) onRelease();
    });
}

// Leaves the handle and the remembered value as they are, so call showValue afterwards to place
// the value in the new range. Until then a handle at 5000 that meant 0.5 in 0 to 1 reads as 5 in 0
// to 10.
void InspectorSlider::setBounds(double lower, double upper) {
    lower_ = lower;
    upper_ = std::max(lower, upper);
}

void InspectorSlider::stepBy(int notches) {
    // Starts from the exact shown value, not the handle's rounded one, so repeated notches do not
    // drift. Over 0 to 200 with a step of 2, one notch up from 199 is clamped to 200, and the next
    // changes nothing and reports nothing.
    const double from = shownValue();
    const double to = std::clamp(from + notches * notchStep(), lower_, upper_);
    if (!std::isfinite(to) || to == from) return;
    showValue(to);
    if (onChange) onChange(to);
    if (onRelease) onRelease();
}

void InspectorSlider::showValue(double v) {
    // During a drag the handle belongs to the user, so a refresh must not pull it away.
    if (isSliderDown()) return;
    // Kept unclamped and unrounded; only the handle is limited to the range. Over 0 to 200, 50.003
    // puts the handle at 2500, where realValue gives 50 but shownValue still gives 50.003.
    shown_ = v;
    const double span = upper_ - lower_;
    const double f = span > 0 ? std::clamp((v - lower_) / span, 0.0, 1.0) : 0;
    quiet_ = true;
    // A NaN passes through the clamp, so it is caught here before lround, whose result for it
    // would be unspecified.
    setValue(static_cast<int>(std::lround(std::isfinite(f) ? f * steps : 0)));
    quiet_ = false;
}

// The product is a double before the division, so no integer division cuts the fraction off: 200 *
// 2500 / 10000 gives 50.
double InspectorSlider::realValue() const { return lower_ + (upper_ - lower_) * value() / steps; }

}  // namespace tavlen
