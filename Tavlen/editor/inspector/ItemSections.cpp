#include "Tavlen/editor/inspector/ItemSections.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/LookEdits.h"
#include "model/edits/SelectionEdits.h"
#include "Tavlen/editor/inspector/CoverShapeSection.h"
#include "Tavlen/editor/inspector/DrawnShapeSection.h"
#include "Tavlen/editor/inspector/LookSection.h"
#include "Tavlen/editor/inspector/TextOverlaySection.h"

namespace tavlen::ItemSections {

using Section = InspectorSelection::Section;

std::string key(const TimelineState& state, const EditSelection& selection) {
    if (const auto look = LookEdits::selectedFilter(state, selection)) return look->id.toString();
    // A shape whose kind an edit from elsewhere changes while it stays selected is shown anew:
    // its header and rows follow the kind.
    if (const auto shape = SelectionEdits::selectedShape(state, selection))
        return shape->id.toString() + ":" + std::string(rawValue(shape->kind));
    // So is a text that gains or loses its roll: the header, the words' place and the note
    // follow the roll.
    if (const auto text = SelectionEdits::selectedTextOverlay(state, selection))
        return text->id.toString() + (text->number ? ":number" : ":text");
    return {};
}

InspectorSection* build(const InspectorContext& context, Section section, QWidget* parent) {
    const TimelineState& state = context.project.state();
    const EditSelection& selection = context.project.selection();
    switch (section) {
        case Section::look: return new LookSection(context, *LookEdits::selectedFilter(state, selection), parent);
        case Section::coverShape:
            return new CoverShapeSection(context, *SelectionEdits::selectedShape(state, selection), parent);
        case Section::drawnShape:
            return new DrawnShapeSection(context, *SelectionEdits::selectedShape(state, selection), parent);
        case Section::textOverlay:
            return new TextOverlaySection(context, *SelectionEdits::selectedTextOverlay(state, selection), parent);
        default: return nullptr;
    }
}

}  // namespace tavlen::ItemSections
