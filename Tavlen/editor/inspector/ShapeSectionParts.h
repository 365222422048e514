#pragma once
// What the drawn shape and cover sections share: the header with the kind's symbol and name,
// a slider row over one field of the shape, the "Shows for" row and the "Delete Shape" button.
// Every read finds the shape by id in the project's state, or takes the section's copy.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "Tavlen/editor/inspector/ItemRules.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavlen {

class InspectorDurationField;
class InspectorSliderRow;

class ShapeSectionParts {
public:
    ShapeSectionParts(const InspectorContext& context, ShapeAnnotation shape) : context_(context), shape_(std::move(shape)) {}

    const ShapeAnnotation& current() const;
    const platform::Uuid& id() const { return shape_.id; }
    VideoEditProject& project() const { return context_.project; }
    // One edit of the shape: one undo step, no preview rebuild.
    void commit(const std::function<void(ShapeAnnotation&)>& change) const;
    // One step of a live edit, from the state kept when it began.
    void live(const std::function<void(ShapeAnnotation&)>& change) const;

    // The kind's symbol names itself in its property "symbol"; it shows no tooltip.
    QHBoxLayout* header(QWidget* parent, QLabel*& title, QLabel*& symbol) const;
    InspectorSliderRow* sliderRow(const ItemRules::ShapeRow& row, QWidget* parent) const;
    InspectorDurationField* showsFor(QWidget* parent, QVBoxLayout* column) const;
    QPushButton* deleteButton(QWidget* parent) const;

private:
    InspectorContext context_;
    ShapeAnnotation shape_;
};

}  // namespace tavlen
