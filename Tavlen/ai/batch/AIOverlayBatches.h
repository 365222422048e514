#pragma once
// The batch forms of the text and shape edits: every entry planned in list order on one working
// copy, the first failing entry refusing the whole call with its index. Main thread only.
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/ai/overlays/AIOverlayEdits.h"

#include <vector>

namespace tavlen {

struct AITextBatch {
    AIBatchEdit edit;
    std::vector<AIOverlayEdits::Text> entries;  // one per entry, in list order

    // The "texts" of set_texts on a copy of `state`; new texts start at `playhead` unless an
    // entry says otherwise. Throws AIToolError naming the failing entry.
    static AITextBatch plan(const AIToolArguments& arguments, const TimelineState& state, double playhead);
};

struct AIShapeBatch {
    AIBatchEdit edit;
    std::vector<platform::Uuid> ids;              // the shape each entry changed or added
    std::vector<mcpkit::JSONValue> parameters;    // the entries themselves, same order

    static AIShapeBatch plan(const AIToolArguments& arguments, const TimelineState& state, double playhead);
    // The answer of entry `index` against the committed `state`; nothing when its shape is gone.
    std::optional<mcpkit::JSONValue> report(std::size_t index, const TimelineState& state) const;
};

}  // namespace tavlen
