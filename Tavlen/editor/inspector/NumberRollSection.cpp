/*
 * Builds the rows that edit one overlay's rolling number and keeps them in step with the project.
 * Edits from the pickers, stepper, checkbox and text boxes go through commitRoll(), while the four
 * number fields write through bindings made by the shared parts object. refresh() carries values
 * the other way, from the current overlay into the widgets, with refreshing_ raised so that its
 * own changes are not taken for edits. The parts object is held by reference and must outlive the
 * section.
 */
#include "Tavlen/editor/inspector/NumberRollSection.h"
#include "Tavlen/editor/widgets/TextBoxLimit.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/ItemRules.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace tavlen {

namespace {
// Bounds From and To on both sides, so a field takes values from minus one billion to one billion.
constexpr double kRollLimit = 1'000'000'000;

// An overlay without a roll reads as the default one, so the rows have something to show; nothing
// is written to the overlay by reading it.
NumberRoll rollOf(const TextOverlay& t) { return t.number.value_or(ItemRules::defaultRoll()); }
// From and To show the decimals the roll's text shows; a file may hold any count.
int shownDigits(const NumberRoll& r) { return std::clamp(r.fractionDigits, 0, NumberRoll::mostDigitsWritten); }

// The rows' labels share one column, 56 points wide unless a label needs more (a longer
// translation is shown whole, its column a little wider for every row).
QHBoxLayout* rollRow(std::string_view label, QWidget* parent, QVBoxLayout* column, std::vector<QLabel*>& labels) {
    // The label goes into the caller's list as well as the row, because the common width can only
    // be settled once every row exists. The caller adds its own widgets and the closing stretch.
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    labels.push_back(TextSectionParts::rowLabel(label, 56, parent));
    row->addWidget(labels.back());
    column->addLayout(row);
    return row;
}

QFont rollCaptionFont(QFont f) {
    f.setPixelSize(11);
    return f;
}
}  // namespace

NumberRollSection::NumberRollSection(const TextSectionParts& parts, QWidget* parent) : QWidget(parent), parts_(parts) {
    setObjectName("NumberRollSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Only the starting count for From and To; refresh() sets it again from the current overlay.
    const int digits = shownDigits(rollOf(parts_.built()));
    std::vector<QLabel*> labels;

    QHBoxLayout* styleRow = rollRow("Style", this, column, labels);
    style_ = new QComboBox(this);
    // Each item carries its style value as data, so the handler and refresh() go by value and the
    // order of the items can change freely.
    style_->addItem(InspectorWidgets::text("Count up"), static_cast<int>(NumberRollStyle::count));
    style_->addItem(InspectorWidgets::text("Odometer"), static_cast<int>(NumberRollStyle::odometer));
    InspectorWidgets::help(style_, "Count up changes the whole number; Odometer rolls each digit on its own wheel");
    styleRow->addWidget(style_);
    styleRow->addStretch(1);
    connect(style_, &QComboBox::activated, this, [this](int index) {
        if (refreshing_) return;
        const auto style = static_cast<NumberRollStyle>(style_->itemData(index).toInt());
        commitRoll([&](NumberRoll& r) { r.style = style; });
    });

    // The four number fields: a typed value commits, a scrub is one live edit; both only
    // change an overlay that has a roll.
    auto field = [this](double NumberRoll::*member, double lower, double upper, int fraction, int width) {
        // The pointer to member lets one helper serve all four fields. Reading goes through
        // rollOf() and so works without a roll, while writing checks for one first.
        return parts_.numberField([member](const TextOverlay& t) { return rollOf(t).*member; },
                                  [member](TextOverlay& t, double v) {
                                      if (t.number) (*t.number).*member = v;
                                  },
                                  lower, upper, fraction, width, this);
    };
    from_ = field(&NumberRoll::from, -kRollLimit, kRollLimit, digits, 96);
    QHBoxLayout* fromRow = rollRow("From", this, column, labels);
    fromRow->addWidget(from_);
    fromRow->addStretch(1);
    to_ = field(&NumberRoll::to, -kRollLimit, kRollLimit, digits, 96);
    QHBoxLayout* toRow = rollRow("To", this, column, labels);
    toRow->addWidget(to_);
    toRow->addStretch(1);
    duration_ = field(&NumberRoll::duration, 0.1, 20, 1, 58);
    QHBoxLayout* rollFor = rollRow("Roll for", this, column, labels);
    rollFor->addWidget(duration_);
    rollFor->addWidget(TextSectionParts::unitLabel(this));
    rollFor->addStretch(1);
    auto* delayBox = new QWidget(this);
    auto* delayColumn = new QVBoxLayout(delayBox);
    delayColumn->setContentsMargins(0, 0, 0, 0);
    delay_ = field(&NumberRoll::delay, 0, 60, 1, 58);
    QHBoxLayout* delayRow = rollRow("Delay", delayBox, delayColumn, labels);
    // The helper parents each field to the section; this one moves into delayBox, so that the
    // whole row is one widget carrying the help text.
    delay_->setParent(delayBox);
    delayRow->addWidget(delay_);
    delayRow->addWidget(TextSectionParts::unitLabel(delayBox));
    delayRow->addStretch(1);
    InspectorWidgets::help(
        delayBox,
        "Wait this long after the clip starts before the number begins to roll; it shows the From value while waiting");
    column->addWidget(delayBox);

    QHBoxLayout* decimalsRow = rollRow("Decimals", this, column, labels);
    decimalsLabel_ = InspectorWidgets::digits(this, 14);
    decimalsRow->addWidget(decimalsLabel_);
    decimals_ = new QSpinBox(this);
    decimals_->setRange(0, 4);
    decimals_->setFixedWidth(44);
    decimals_->setFont(rollCaptionFont(decimals_->font()));
    decimalsRow->addWidget(decimals_);
    // The stepper shows the number itself.
    decimalsLabel_->hide();
    // valueChanged also fires when refresh() calls setValue(), so without the guard a mere redraw
    // would commit an edit.
    connect(decimals_, &QSpinBox::valueChanged, this, [this](int v) {
        if (refreshing_) return;
        commitRoll([&](NumberRoll& r) { r.fractionDigits = v; });
    });
    thousands_ = new QCheckBox(InspectorWidgets::text("Thousands"), this);
    thousands_->setFont(rollCaptionFont(thousands_->font()));
    InspectorWidgets::help(thousands_, "Group thousands with commas");
    decimalsRow->addWidget(thousands_);
    decimalsRow->addStretch(1);
    // As with the stepper, toggled fires for setChecked() too, and the guard keeps refresh() from
    // writing back.
    connect(thousands_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        commitRoll([&](NumberRoll& r) { r.groupsThousands = on; });
    });

    auto* affixes = new QHBoxLayout;
    affixes->setSpacing(6);
    prefix_ = new QLineEdit(this);
    prefix_->setPlaceholderText(InspectorWidgets::text("Prefix"));
    suffix_ = new QLineEdit(this);
    suffix_->setPlaceholderText(InspectorWidgets::text("Suffix"));
    for (QLineEdit* e : {prefix_, suffix_}) {
        e->setFont(rollCaptionFont(e->font()));
        // The lambda captures the project itself, not this section, and passes the sentence it is
        // given on as the project's notice.
        TextBoxLimit::hold(*e, [&project = parts_.project()](const std::string& sentence) { project.setNotice(sentence); });
        affixes->addWidget(e);
    }
    column->addLayout(affixes);
    // textEdited fires for the user's typing but not for setText(), so the two text boxes need no
    // refreshing_ check. Each keystroke is its own commitRoll() call.
    connect(prefix_, &QLineEdit::textEdited, this, [this](const QString& text) {
        commitRoll([&](NumberRoll& r) { r.prefix = text.toStdString(); });
    });
    connect(suffix_, &QLineEdit::textEdited, this, [this](const QString& text) {
        commitRoll([&](NumberRoll& r) { r.suffix = text.toStdString(); });
    });
    // Two passes: find the widest label, then give every label that width. With hints of 40, 52
    // and 71 all become 71; with none above 56 all stay at 56.
    int labelWidth = 56;
    for (QLabel* l : labels) labelWidth = std::max(labelWidth, l->sizeHint().width());
    for (QLabel* l : labels) l->setFixedWidth(labelWidth);
    column->addWidget(InspectorWidgets::noteLabel(
        "Numbers always use a comma for thousands and a period for the decimal point, so the same project renders identically on any machine.",
        this));
}

NumberRoll NumberRollSection::roll() const { return rollOf(parts_.current()); }

// The roll is looked up inside the commit, on the overlay being edited, so the change is never
// applied to the default roll that roll() may have returned. Without a roll the callback does
// nothing.
void NumberRollSection::commitRoll(const std::function<void(NumberRoll&)>& change) const {
    parts_.commit([&](TextOverlay& t) {
        if (t.number) change(*t.number);
    });
}

// Safe to call after any change to the overlay, including one made from these widgets. The roll is
// read once, so the rows from style to suffix all show the same state.
void NumberRollSection::refresh() {
    const NumberRoll r = roll();
    // Must be raised before the first setter and lowered after the last, since setValue() and
    // setChecked() emit signals at once.
    refreshing_ = true;
    style_->setCurrentIndex(style_->findData(static_cast<int>(r.style)));
    decimals_->setValue(r.fractionDigits);
    thousands_->setChecked(r.groupsThousands);
    // setText() moves the cursor to the end, so it is skipped when the text already matches.
    // Otherwise a refresh while someone types in the middle of a prefix would throw the cursor out
    // of place.
    if (prefix_->text().toStdString() != r.prefix) prefix_->setText(QString::fromStdString(r.prefix));
    if (suffix_->text().toStdString() != r.suffix) suffix_->setText(QString::fromStdString(r.suffix));
    refreshing_ = false;
    decimalsLabel_->setText(QString::number(r.fractionDigits));
    // From and To show the roll's decimals; the section stays, and with it the stepper's focus.
    for (InspectorScrubbableNumberField* f : {from_, to_}) f->setFractionDigits(shownDigits(r));
    // Comes after the decimals are set, so From and To refresh with the new count.
    for (InspectorScrubbableNumberField* f : {from_, to_, duration_, delay_}) f->refresh();
}

}  // namespace tavlen
