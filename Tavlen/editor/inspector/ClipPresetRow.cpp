/*
 * Lets the user pick a preset kind and set its length. A pick goes out through onKind and a length
 * through the binding given at construction, so the row itself changes no clip. show() is the way
 * back: it sets the picker, and shows the length only for a kind that has one.
 */
#include "Tavlen/editor/inspector/ClipPresetRow.h"

#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/PresetRules.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace tavlen {

namespace {
// Marks the "Mixed" item in the picker's data, so the handler can tell it from a real kind.
constexpr int presetMixedData = -1;
}

ClipPresetRow::ClipPresetRow(std::string_view label, std::string_view help, NumberBinding length, QWidget* parent)
    : QWidget(parent), picker_(new QComboBox(this)),
      length_(new InspectorScrubbableNumberField(std::move(length), PresetRules::lengthLower, 1, 1, 52, this)),
      unit_(new QLabel(QStringLiteral("s"), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel* title = InspectorWidgets::captionLabel(label, this);
    title->setFixedWidth(52);
    row->addWidget(title);
    for (const PresetRules::KindEntry& e : PresetRules::kinds())
        picker_->addItem(InspectorWidgets::text(e.label), static_cast<int>(e.kind));
    InspectorWidgets::help(picker_, help);
    row->addWidget(picker_, 1);
    row->addWidget(length_);
    QFont small = unit_->font();
    small.setPixelSize(10);
    unit_->setFont(small);
    InspectorWidgets::setSecondary(unit_, 0.45);
    row->addWidget(unit_);
    // activated is sent only when the user picks an item, not when show() sets the index.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const int data = picker_->itemData(index).toInt();
        if (data != presetMixedData && onKind) onKind(static_cast<ClipPresetKind>(data));
    });
}

// mixedListed_ records whether "Mixed" now sits at index 0. It is therefore inserted only once,
// and removeItem(0) never takes out a real kind.
void ClipPresetRow::show(std::optional<ClipPresetKind> kind, double lengthUpper) {
    const QSignalBlocker quiet(picker_);
    if (!kind && !mixedListed_) picker_->insertItem(0, InspectorWidgets::text("Mixed"), presetMixedData);
    if (kind && mixedListed_) picker_->removeItem(0);
    mixedListed_ = !kind;
    // Looked up by data because "Mixed" shifts each kind's index by one while it is listed.
    picker_->setCurrentIndex(picker_->findData(kind ? static_cast<int>(*kind) : presetMixedData));
    const bool hasLength = kind && *kind != ClipPresetKind::none;
    length_->setVisible(hasLength);
    unit_->setVisible(hasLength);
    if (hasLength) {
        length_->setRange(PresetRules::lengthLower, lengthUpper);
        length_->refresh();
    }
}

}  // namespace tavlen
