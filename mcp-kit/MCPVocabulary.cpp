/*
 * Turns the filter preset table into an id list and a one-line guide, both in table order.
 */
#include "mcp-kit/MCPVocabulary.h"

namespace mcpkit::MCPVocabulary {

Words filterPresetIDs() {
    Words ids;
    ids.reserve(filterPresets.size());
    for (const FilterPreset& preset : filterPresets) ids.emplace_back(preset.id);
    return ids;
}

std::string filterPresetGuide() {
    std::string guide;
    for (const FilterPreset& preset : filterPresets) {
        // Still empty only at the first preset, so no comma leads.
        if (!guide.empty()) guide += ", ";
        guide.append(preset.id).append(" (").append(preset.look).append(")");
    }
    return guide;
}

}  // namespace mcpkit::MCPVocabulary
