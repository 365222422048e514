#include "Tavlen/ai/batch/AIBatchEdit.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "mcp-kit/MCPArgumentCheck.h"

namespace tavlen {

using mcpkit::JSONValue;

std::vector<JSONValue::Object> AIBatchEdit::validateEntries(const AIToolArguments& arguments, std::string_view key,
                                                            mcpkit::MCPToolName tool) {
    if (auto problem = mcpkit::MCPArgumentCheck::problem(tool, arguments.raw)) throw AIToolError(*problem);
    const std::string name(key);
    const std::optional<JSONValue::Array> list = arguments.list(key);
    if (!list || list->empty()) throw AIToolError(name + " must be a non-empty list.");
    if (list->size() > mostEntries)
        throw AIToolError(name + " accepts at most " + std::to_string(mostEntries) + " entries per batch.");
    std::vector<JSONValue::Object> entries;
    entries.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        const JSONValue::Object* object = (*list)[i].objectValue();
        if (!object) throw AIToolError(name + "[" + std::to_string(i) + "] must be an object. Nothing was applied.");
        entries.push_back(*object);
    }
    return entries;
}

AIToolError AIBatchEdit::failure(const std::exception& error, std::string_view key, std::size_t index) {
    std::string message = error.what();
    std::optional<JSONValue> details;
    if (const auto* toolError = dynamic_cast<const AIToolError*>(&error)) details = toolError->details;
    message = std::string(key) + "[" + std::to_string(index) + "]: " + message + " Nothing in this batch was applied.";
    // Details that say something get the batch and the entry; empty ones stay empty, so the
    // refusal reaches the AI as plain text.
    if (details) {
        if (const JSONValue::Object* members = details->objectValue(); members && !members->empty()) {
            JSONValue::Object marked = *members;
            marked["batch"] = std::string(key);
            marked["index"] = static_cast<double>(index);
            details = JSONValue(std::move(marked));
        } else {
            details.reset();
        }
    }
    return AIToolError(message, std::move(details));
}

AIBatchEdit::Settlement AIBatchEdit::commit(const AIBatchEdit& batch, VideoEditProject& project, bool rebuild,
                                            bool plain, bool deleteUncovered) {
    // The only check of the project: it catches every edit made since the batch began.
    if (!(project.state() == batch.before)) throw AIToolError(timelineMovedText);
    if (batch.next == batch.before) return {};
    if (plain) {
        project.commit(batch.next);
        return {};
    }
    // The project's own mutation road: the magnet, Linkage and lane colours settle the copy
    // against the present state, a real change becomes one "Edit Timeline" step (joining an
    // open transaction), and the preview follows only when asked.
    const TimelineEditReport report = project.replaceState(batch.next, rebuild, deleteUncovered);
    Settlement settlement;
    settlement.magnetMoved = report.magnetMoved;
    if (project.linkageEnabled()) {
        settlement.linkageMoved = report.moved;
        settlement.linkageDeleted = report.deleted;
        settlement.shortenedSubtitles = report.shortened;
        settlement.leftSubtitles = report.left;
        settlement.deletedSubtitles = report.deletedCues;
    }
    return settlement;
}

}  // namespace tavlen
