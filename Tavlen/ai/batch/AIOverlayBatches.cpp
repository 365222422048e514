/*
 * Plans a list of text or shape edits on one working copy of the timeline. Each `plan` checks the
 * list first, then runs the entries in order on `edit.next`, so a later entry works on what
 * earlier ones left. The project is not touched here; the caller commits `edit`, and `report` then
 * describes a shape from the state it is given.
 */
#include "Tavlen/ai/batch/AIOverlayBatches.h"

#include "model/timeline/ShapeAnnotation.h"

#include <algorithm>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

AITextBatch AITextBatch::plan(const AIToolArguments& arguments, const TimelineState& state, double playhead) {
    const std::vector<JSONValue::Object> list = AIBatchEdit::validateEntries(arguments, "texts", MCPToolName::setTexts);
    AITextBatch batch{AIBatchEdit::begin(state), {}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            batch.entries.push_back(AIOverlayEdits::planTextEdit(AIToolArguments{JSONValue(list[i])}, batch.edit.next, playhead));
        } catch (const std::exception& error) {
            // Leaving by exception drops the local batch with all entries planned so far. The
            // index counts from zero, so a failing third entry is named texts[2].
            throw AIBatchEdit::failure(error, "texts", i);
        }
    }
    return batch;
}

AIShapeBatch AIShapeBatch::plan(const AIToolArguments& arguments, const TimelineState& state, double playhead) {
    const std::vector<JSONValue::Object> list = AIBatchEdit::validateEntries(arguments, "shapes", MCPToolName::setShapes);
    AIShapeBatch batch{AIBatchEdit::begin(state), {}, {}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            batch.ids.push_back(AIOverlayEdits::planShapeEdit(AIToolArguments{JSONValue(list[i])}, batch.edit.next, playhead));
        } catch (const std::exception& error) {
            throw AIBatchEdit::failure(error, "shapes", i);
        }
        // Added once per planned id, so `ids` and `parameters` stay in step; `report` reads both
        // with the same index.
        batch.parameters.emplace_back(list[i]);
    }
    return batch;
}

std::optional<JSONValue> AIShapeBatch::report(std::size_t index, const TimelineState& state) const {
    // Searches by id, not position, because a commit may settle the timeline into something other
    // than the planned copy.
    const auto it = std::find_if(state.shapes.begin(), state.shapes.end(),
                                 [&](const ShapeAnnotation& s) { return s.id == ids.at(index); });
    if (it == state.shapes.end()) return std::nullopt;
    return AIOverlayEdits::shapeAnswer(*it, parameters.at(index), state);
}

}  // namespace tavlen
