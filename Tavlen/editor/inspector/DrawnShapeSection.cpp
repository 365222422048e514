/*
 * Builds the controls for one drawn shape, with the shape's kind deciding which of them exist, and
 * has them read the shape again on refresh(). The colour well and the Filled box write through
 * parts_.commit(), each passing a function that changes the annotation; the sliders, the length
 * and Delete come from ShapeSectionParts. Since the choice is made in the constructor, a shape of
 * another kind needs a new section.
 */
#include "Tavlen/editor/inspector/DrawnShapeSection.h"

#include "Tavlen/editor/inspector/InspectorColorWell.h"
#include "Tavlen/editor/inspector/ShapeAnimationControls.h"
#include "Tavlen/editor/inspector/fields/InspectorDurationField.h"
#include "Tavlen/editor/inspector/fields/InspectorSliderRow.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlen {

DrawnShapeSection::DrawnShapeSection(const InspectorContext& context, ShapeAnnotation shape, QWidget* parent)
    : InspectorSection(parent), parts_(context, std::move(shape)) {
    setObjectName("DrawnShapeSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QHBoxLayout* header = parts_.header(this, title_, symbol_);
    // The well calls this getter already in its own constructor, so parts_ has to be ready by now;
    // as a member it is initialised before this body runs.
    color_ = new InspectorColorWell([this] { return parts_.current().color; }, true, this);
    color_->onPick = [this](SubtitleColor c) { parts_.commit([&](ShapeAnnotation& a) { a.color = c; }); };
    header->addWidget(color_);
    column->addLayout(header);
    column->addWidget(InspectorWidgets::divider(this));

    auto* appearance = new QVBoxLayout;
    appearance->setSpacing(8);
    const ShapeKind kind = parts_.current().kind;
    // For kinds without a fill the box is never made and filled_ stays null, which refresh()
    // checks.
    if (ItemRules::offersFill(kind)) {
        filled_ = new QCheckBox(InspectorWidgets::text("Filled"), this);
        InspectorWidgets::help(filled_, "Fill the whole shape with its colour instead of drawing an outline");
        connect(filled_, &QCheckBox::toggled, this, [this](bool on) {
            // toggled also fires when refresh() calls setChecked(), for example after an undo;
            // without this return, showing the value would commit another edit.
            if (refreshing_) return;
            parts_.commit([&](ShapeAnnotation& a) { a.isFilled = on; });
        });
        appearance->addWidget(filled_);
    }
    lineWidth_ = parts_.sliderRow(ItemRules::lineWidthRow(), this);
    appearance->addWidget(lineWidth_);
    for (const ItemRules::ShapeRow& row : ItemRules::geometryRows(kind)) {
        geometry_.push_back(parts_.sliderRow(row, this));
        appearance->addWidget(geometry_.back());
    }
    column->addLayout(appearance);
    column->addWidget(InspectorWidgets::divider(this));

    animation_ = new ShapeAnimationControls(parts_, this);
    column->addWidget(animation_);
    column->addWidget(InspectorWidgets::divider(this));

    auto* timing = new QVBoxLayout;
    timing->setSpacing(6);
    showsFor_ = parts_.showsFor(this, timing);
    timing->addWidget(InspectorWidgets::noteLabel(
        "Drag the shape on the preview to place it; drag its block on the timeline to retime it.", this));
    column->addLayout(timing);
    column->addWidget(InspectorWidgets::divider(this));

    delete_ = parts_.deleteButton(this);
    column->addWidget(delete_, 0, Qt::AlignLeading);
}

void DrawnShapeSection::refresh() {
    PerfCounters::countBody("DrawnShapeSection");
    const ShapeAnnotation& shape = parts_.current();
    refreshing_ = true;
    if (filled_) filled_->setChecked(shape.isFilled);
    refreshing_ = false;
    // The width matters only to an outline, so its row hides while the shape shows a fill. It is
    // refreshed even when hidden and is therefore up to date when it returns.
    lineWidth_->setVisible(!shape.showsFill());
    lineWidth_->refresh();
    for (InspectorSliderRow* row : geometry_) row->refresh();
    color_->refresh();
    animation_->refresh();
    showsFor_->refresh();
}

}  // namespace tavlen
