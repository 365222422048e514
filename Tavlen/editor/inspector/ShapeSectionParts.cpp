/*
 * Reads and edits one shape on behalf of the widgets built here. current() finds the shape by id
 * on each call, and the bindings read through it, so they follow changes made elsewhere. Writes
 * take one of two roads, commit() for a finished edit and live() for a step of a running one.
 * Slider and duration bindings capture this object, which must therefore outlive those widgets.
 */
#include "Tavlen/editor/inspector/ShapeSectionParts.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/fields/InspectorDurationField.h"
#include "Tavlen/editor/inspector/fields/InspectorSliderRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

// Falls back to the section's own copy once the shape has left the state, so a late refresh still
// has values to show. The result may point into the project's list, so don't hold it across an
// edit.
const ShapeAnnotation& ShapeSectionParts::current() const {
    for (const ShapeAnnotation& s : context_.project.state().shapes)
        if (s.id == shape_.id) return s;
    return shape_;
}

// The shape is named by id, not by a pointer or index, so the edit finds it wherever it now sits
// in the list.
void ShapeSectionParts::commit(const std::function<void(ShapeAnnotation&)>& change) const {
    const platform::Uuid id = shape_.id;
    context_.project.mutate([&](TimelineState& s) { s.modifyShape(id, change); }, false);
}

// Belongs inside a live edit; the scrub callbacks of ShapeAnimationControls begin one first and
// end or cancel it afterwards.
void ShapeSectionParts::live(const std::function<void(ShapeAnnotation&)>& change) const {
    const platform::Uuid id = shape_.id;
    context_.project.liveEdit([&](TimelineState& s) { s.modifyShape(id, change); });
}

// Hands the two labels back through title and symbol. Both are made from the section's copy of the
// shape, so they don't follow a later change of kind.
QHBoxLayout* ShapeSectionParts::header(QWidget* parent, QLabel*& title, QLabel*& symbol) const {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    symbol = new QLabel(parent);
    const std::string name = ItemRules::shapeSymbol(shape_.kind);
    keepSymbol(symbol, name, 14, 0.6);  // in the secondary ink
    // Named for whoever asks which one it is; a person is shown the picture alone.
    symbol->setProperty("symbol", QString::fromStdString(name));
    row->addWidget(symbol);
    title = new QLabel(InspectorWidgets::text(ItemRules::shapeTitle(shape_.kind)), parent);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    row->addWidget(title);
    row->addStretch(1);
    return row;
}

InspectorSliderRow* ShapeSectionParts::sliderRow(const ItemRules::ShapeRow& row, QWidget* parent) const {
    InspectorSliderRow::Config config{row.title, row.lower, row.upper, false, row.scale, 0, row.unit};
    // Copied out because row is the caller's reference and may be gone when the slider moves.
    const ItemRules::ShapeField field = row.field;
    NumberBinding binding{[this, field] { return ItemRules::shapeValue(current(), field); },
                          [this, field](double v) {
                              live([&](ShapeAnnotation& a) { ItemRules::setShapeValue(a, field, v); });
                          }};
    return new InspectorSliderRow(config, binding, &context_.project, parent);
}

InspectorDurationField* ShapeSectionParts::showsFor(QWidget* parent, QVBoxLayout* column) const {
    auto* row = new QHBoxLayout;
    row->addWidget(InspectorWidgets::captionLabel("Shows for", parent));
    row->addStretch(1);
    // The commit raises the value to the field's minimum, so a shorter entry is stored as that
    // minimum.
    NumberBinding binding{[this] { return current().duration; },
                          [this](double v) {
                              commit([&](ShapeAnnotation& a) {
                                  a.duration = std::max(v, InspectorDurationField::minimum);
                              });
                          }};
    auto* field = new InspectorDurationField(
        binding, [this](double v) { live([&](ShapeAnnotation& a) { a.duration = v; }); }, &context_.project, parent);
    row->addWidget(field);
    column->addLayout(row);
    return field;
}

QPushButton* ShapeSectionParts::deleteButton(QWidget* parent) const {
    QPushButton* b = InspectorWidgets::button("Delete Shape", "trash", parent, true);
    InspectorWidgets::help(b, "Remove this shape from the timeline", HelpShortcut::captionOnly("\u232B"));
    // The handler captures the id and the project, not this object, so it doesn't depend on how
    // long the parts live. The button is also the connection's context, so the connection ends
    // with it.
    const platform::Uuid id = shape_.id;
    VideoEditProject* project = &context_.project;
    QObject::connect(b, &QPushButton::clicked, b, [project, id] {
        // One undo step; the id leaves the selected shapes.
        project->removeShape(id);
    });
    return b;
}

}  // namespace tavlen
