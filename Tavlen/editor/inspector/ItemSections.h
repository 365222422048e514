#pragma once
// The sections of one selected look, cover, drawn shape or text overlay, as the column
// builds them, and the key under which the column keeps a built one.
#include "Tavlen/editor/inspector/InspectorContext.h"
#include "Tavlen/editor/inspector/InspectorSelection.h"

#include <string>

class QWidget;

namespace tavlen {

class InspectorSection;

namespace ItemSections {

// The selected item's id.
std::string key(const TimelineState& state, const EditSelection& selection);
InspectorSection* build(const InspectorContext& context, InspectorSelection::Section section, QWidget* parent);

}  // namespace ItemSections
}  // namespace tavlen
