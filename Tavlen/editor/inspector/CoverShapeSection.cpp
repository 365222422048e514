/*
 * Builds the controls of one cover from the pieces ShapeSectionParts makes, then only has them
 * read their values again on refresh(). The section connects no signals itself, so a change to how
 * an edit is written belongs in the parts and not here.
 */
#include "Tavlen/editor/inspector/CoverShapeSection.h"

#include "Tavlen/editor/inspector/fields/InspectorDurationField.h"
#include "Tavlen/editor/inspector/fields/InspectorSliderRow.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlen {

CoverShapeSection::CoverShapeSection(const InspectorContext& context, ShapeAnnotation shape, QWidget* parent)
    : InspectorSection(parent), parts_(context, std::move(shape)) {
    setObjectName("CoverShapeSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addLayout(parts_.header(this, title_, symbol_));
    column->addWidget(InspectorWidgets::divider(this));

    auto* size = new QVBoxLayout;
    size->setSpacing(8);
    // One slider for each row the rules list, in their order; rows() exposes the same order, so
    // reordering the rules also changes what its callers find at an index.
    for (const ItemRules::ShapeRow& row : ItemRules::coverRows()) {
        rows_.push_back(parts_.sliderRow(row, this));
        size->addWidget(rows_.back());
    }
    column->addLayout(size);
    column->addWidget(InspectorWidgets::divider(this));

    auto* timing = new QVBoxLayout;
    timing->setSpacing(6);
    showsFor_ = parts_.showsFor(this, timing);
    timing->addWidget(InspectorWidgets::noteLabel(
        "Blurs or pixelates the picture under it — text, shapes and subtitles stay sharp. Drag its frame on the preview to place it.",
        this));
    column->addLayout(timing);
    column->addWidget(InspectorWidgets::divider(this));
    delete_ = parts_.deleteButton(this);
    column->addWidget(delete_, 0, Qt::AlignLeading);
}

// Only the sliders and the length are read again; the header, the note and Delete stay as built.
void CoverShapeSection::refresh() {
    PerfCounters::countBody("CoverShapeSection");
    for (InspectorSliderRow* row : rows_) row->refresh();
    showsFor_->refresh();
}

}  // namespace tavlen
