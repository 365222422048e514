/*
 * Builds two like rows, In and Out, each with a kind picker and a length field, and shows a
 * warning below them when the lengths overrun the shape. Row 0 is the entrance and row 1 the exit
 * throughout, and two small helpers map that number to the right member. Picks and typed lengths
 * are commits, while a scrub is a live edit between a begin and an end or cancel. refresh() reads
 * the shape once and updates both rows and the warning from it.
 */
#include "Tavlen/editor/inspector/ShapeAnimationControls.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavlen {

namespace {
constexpr std::pair<ShapeAnimationKind, const char*> kShapeKindTitles[5] = {
    {ShapeAnimationKind::none, "None"}, {ShapeAnimationKind::fade, "Fade"}, {ShapeAnimationKind::pop, "Pop"},
    {ShapeAnimationKind::wipe, "Wipe"}, {ShapeAnimationKind::draw, "Draw on"}};

// These return references into the animation passed in, so the same pair serves for reading and
// writing. Any row other than 0 means the exit.
ShapeAnimationKind& shapeKindOf(ShapeAnimation& a, int row) { return row == 0 ? a.entrance : a.exit; }
double& shapeLengthOf(ShapeAnimation& a, int row) { return row == 0 ? a.entranceDuration : a.exitDuration; }
}  // namespace

// Keeps a reference to the parts, which the handlers use later, so the parts must outlive this
// widget.
ShapeAnimationControls::ShapeAnimationControls(const ShapeSectionParts& parts, QWidget* parent)
    : QWidget(parent), parts_(parts) {
    setObjectName("ShapeAnimationControls");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(InspectorWidgets::titleLabel("Animation", this));
    const char* labels[2] = {"In", "Out"};
    for (int row = 0; row < 2; ++row) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        QLabel* label = InspectorWidgets::captionLabel(labels[row], this);
        label->setFixedWidth(52);
        line->addWidget(label);
        auto* picker = new QComboBox(this);
        for (const auto& [kind, title] : kShapeKindTitles) picker->addItem(InspectorWidgets::text(title), static_cast<int>(kind));
        line->addWidget(picker);
        // row and picker are captured by value because both are locals of the loop; by reference
        // they would be gone when the signal fires.
        connect(picker, &QComboBox::activated, this, [this, row, picker](int index) {
            if (refreshing_) return;
            const auto kind = static_cast<ShapeAnimationKind>(picker->itemData(index).toInt());
            parts_.commit([&](ShapeAnnotation& a) { shapeKindOf(a.animation, row) = kind; });
        });
        auto* box = new QWidget(this);
        auto* boxRow = new QHBoxLayout(box);
        boxRow->setContentsMargins(0, 0, 0, 0);
        boxRow->setSpacing(6);
        NumberBinding binding{[this, row] {
                                  // A copy, since shapeLengthOf() needs an animation it may change
                                  // and current() is read-only.
                                  ShapeAnimation a = parts_.current().animation;
                                  return shapeLengthOf(a, row);
                              },
                              [this, row](double v) {
                                  parts_.commit([&](ShapeAnnotation& a) { shapeLengthOf(a.animation, row) = v; });
                              }};
        auto* field = new InspectorScrubbableNumberField(binding, 0.1, 5.0, 1, 52, box);
        VideoEditProject* project = &parts_.project();
        // The scrub callbacks belong together: begin opens the live edit, each change updates the
        // shape within it, and end or cancel closes it. A change without a begin would have no
        // live edit to belong to.
        field->onScrubBegin = [project] { project->beginLiveEdit(); };
        field->onScrubChanged = [this, row](double v) {
            parts_.live([&](ShapeAnnotation& a) { shapeLengthOf(a.animation, row) = v; });
        };
        field->onScrubEnd = [project] { project->endLiveEdit(false); };
        field->onScrubCancel = [project] { project->cancelLiveEdit(); };
        boxRow->addWidget(field);
        QLabel* unit = InspectorWidgets::noteLabel({}, box);
        unit->setWordWrap(false);
        unit->setText("s");
        boxRow->addWidget(unit);
        // Field and unit sit in one box so that refresh() can hide both with a single call.
        line->addWidget(box);
        line->addStretch(1);
        column->addLayout(line);
        pickers_[static_cast<std::size_t>(row)] = picker;
        lengths_[static_cast<std::size_t>(row)] = field;
        lengthBoxes_[static_cast<std::size_t>(row)] = box;
    }
    warning_ = InspectorWidgets::noteLabel("In and out are longer than this shape lasts, so both were shortened to fit.", this);
    column->addWidget(warning_);
}

void ShapeAnimationControls::refresh() {
    // A copy for the same reason as in the length binding: the helpers take an animation they may
    // change.
    ShapeAnnotation shape = parts_.current();
    refreshing_ = true;
    for (int row = 0; row < 2; ++row) {
        const ShapeAnimationKind kind = shapeKindOf(shape.animation, row);
        const auto i = static_cast<std::size_t>(row);
        // findData() returns -1 for a kind not in the table, which leaves the picker with nothing
        // selected rather than a wrong title.
        pickers_[i]->setCurrentIndex(pickers_[i]->findData(static_cast<int>(kind)));
        // Only hides the length; the stored value stays and shows again when a kind is picked.
        lengthBoxes_[i]->setVisible(kind != ShapeAnimationKind::none);
        lengths_[i]->refresh();
    }
    refreshing_ = false;
    warning_->setVisible(ItemRules::shapeAnimationOverruns(shape));
}

}  // namespace tavlen
