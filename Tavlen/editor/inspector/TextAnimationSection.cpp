/*
 * Edits the animation settings of one text overlay: how it enters, how it leaves and its ongoing
 * emphasis. The constructor wires each control to a getter and a setter on the overlay, and the
 * edits go out through the shared TextSectionParts. refresh() reads the current overlay back,
 * selects the matching entries, hides the controls that have no effect on the present choice and
 * updates the warnings. A flag set during that pass keeps the pickers from committing what was
 * only being displayed.
 */
#include "Tavlen/editor/inspector/TextAnimationSection.h"

#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/ItemRules.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/media/text/TextAnimationState.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavlen {

namespace {
// These two return references, so the same helper serves for reading and for writing. Only 0 means
// the entrance and any other row means the exit, so the emphasis row must not be passed in.
TextAnimationKind& textKindOf(TextAnimation& a, int row) { return row == 0 ? a.entrance : a.exit; }
double& textLengthOf(TextAnimation& a, int row) { return row == 0 ? a.entranceDuration : a.exitDuration; }
}  // namespace

// parts is kept as a reference, not copied, so it has to stay alive for as long as the controls
// can call back. The pickers have no selection that reflects the overlay until refresh() runs.
TextAnimationSection::TextAnimationSection(const TextSectionParts& parts, QWidget* parent)
    : QWidget(parent), parts_(parts) {
    setObjectName("TextAnimationSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(InspectorWidgets::titleLabel("Animation", this));
    const char* labels[3] = {"In", "Out", "Emphasis"};
    for (int row = 0; row < 3; ++row) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(TextSectionParts::rowLabel(labels[row], 52, this));
        auto* picker = new QComboBox(this);
        pickers_[static_cast<std::size_t>(row)] = picker;
        line->addWidget(picker);
        // Emphasis runs without a length, so this row gets a picker alone and leaves the loop
        // early. lengths_ and lengthBoxes_ have just two places, which row 2 would overrun.
        if (row == 2) {
            picker->addItem(InspectorWidgets::text("None"), static_cast<int>(TextEmphasisKind::none));
            picker->addItem(InspectorWidgets::text("Breathe"), static_cast<int>(TextEmphasisKind::breathe));
            InspectorWidgets::help(picker, "Runs the whole time the text is on screen");
            connect(picker, &QComboBox::activated, this, [this, picker](int index) {
                if (refreshing_) return;
                // The entry carries the enum value itself, so the order of entries can change
                // without changing what is stored.
                const auto kind = static_cast<TextEmphasisKind>(picker->itemData(index).toInt());
                parts_.commit([&](TextOverlay& t) { t.animation.emphasis = kind; });
            });
            line->addStretch(1);
            column->addLayout(line);
            continue;
        }
        for (TextAnimationKind kind : kAllTextAnimationKinds)
            picker->addItem(InspectorWidgets::text(title(kind)), static_cast<int>(kind));
        connect(picker, &QComboBox::activated, this, [this, row, picker](int index) {
            if (refreshing_) return;
            const auto kind = static_cast<TextAnimationKind>(picker->itemData(index).toInt());
            parts_.commit([&](TextOverlay& t) { textKindOf(t.animation, row) = kind; });
        });
        // The field and its unit share one box so that refresh() can hide both together.
        auto* box = new QWidget(this);
        auto* boxRow = new QHBoxLayout(box);
        boxRow->setContentsMargins(0, 0, 0, 0);
        // The field and its unit stand apart as the row's other items do.
        boxRow->setSpacing(6);
        lengths_[static_cast<std::size_t>(row)] = parts_.numberField(
            [row](const TextOverlay& t) {
                // textLengthOf needs an overlay it may change, and the getter has a const one, so
                // it works on a copy.
                TextAnimation a = t.animation;
                return textLengthOf(a, row);
            },
            [row](TextOverlay& t, double v) { textLengthOf(t.animation, row) = v; }, 0.1, 5.0, 1, 52, box);
        boxRow->addWidget(lengths_[static_cast<std::size_t>(row)]);
        boxRow->addWidget(TextSectionParts::unitLabel(box));
        lengthBoxes_[static_cast<std::size_t>(row)] = box;
        line->addWidget(box);
        line->addStretch(1);
        column->addLayout(line);
    }
    intensity_ = parts_.sliderRow({"Intensity", 0, 1, false, 100, 0, "%"},
                                  [](const TextOverlay& t) { return t.animation.intensity; },
                                  [](TextOverlay& t, double v) { t.animation.intensity = v; }, this);
    column->addWidget(intensity_);
    focus_ = parts_.sliderRow({"Start at", 0, 1, false, 100, 0, "%"},
                              [](const TextOverlay& t) { return t.animation.focusStartOpacity; },
                              [](TextOverlay& t, double v) { t.animation.focusStartOpacity = v; }, this);
    column->addWidget(focus_);
    // Starts out empty; refresh() adds labels when there are warnings to show.
    warningColumn_ = new QVBoxLayout;
    // The warnings stand 8 apart, as every item of the section does.
    warningColumn_->setSpacing(8);
    column->addLayout(warningColumn_);
}

// isHidden() tells whether the label itself was hidden, whereas isVisible() would also be false
// while the whole section is off screen. The current warnings can therefore be read before the
// section is shown.
QStringList TextAnimationSection::warnings() const {
    QStringList out;
    for (QLabel* l : warnings_)
        if (!l->isHidden()) out << l->text();
    return out;
}

std::vector<QLabel*> TextAnimationSection::warningLabels() const {
    std::vector<QLabel*> out;
    for (QLabel* l : warnings_)
        if (!l->isHidden()) out.push_back(l);
    return out;
}

// Copies the animation because textKindOf needs a changeable object; nothing is written back from
// here. The emphasis picker is handled after the loop, as it has no length to update.
void TextAnimationSection::refresh() {
    const TextOverlay& t = parts_.current();
    TextAnimation a = t.animation;
    refreshing_ = true;
    for (int row = 0; row < 2; ++row) {
        const auto i = static_cast<std::size_t>(row);
        const TextAnimationKind kind = textKindOf(a, row);
        pickers_[i]->setCurrentIndex(pickers_[i]->findData(static_cast<int>(kind)));
        // With no animation there is nothing to time, so the length disappears. The stored length
        // isn't changed and shows again when a kind is picked.
        lengthBoxes_[i]->setVisible(kind != TextAnimationKind::none);
        lengths_[i]->refresh();
    }
    pickers_[2]->setCurrentIndex(pickers_[2]->findData(static_cast<int>(a.emphasis)));
    refreshing_ = false;
    // The intensity row goes away when the animation as a whole counts as none, and the focus row
    // shows only for settings that use it. Both are refreshed even while hidden, so they hold the
    // right value when they appear.
    intensity_->setVisible(!a.isNone());
    focus_->setVisible(usesFocus(a));
    intensity_->refresh();
    focus_->refresh();

    // The warning labels are kept and reused, so a refresh during a gesture makes no widgets.
    const std::vector<std::string> texts = ItemRules::textAnimationWarnings(t);
    // The list of labels only grows. After two warnings and then one, the second label stays in
    // the column, hidden, until it is needed again.
    while (warnings_.size() < texts.size()) {
        warnings_.push_back(InspectorWidgets::noteLabel({}, this));
        warningColumn_->addWidget(warnings_.back());
    }
    for (std::size_t i = 0; i < warnings_.size(); ++i) {
        warnings_[i]->setVisible(i < texts.size());
        if (i < texts.size()) warnings_[i]->setText(InspectorWidgets::text(texts[i]));
    }
}

}  // namespace tavlen
