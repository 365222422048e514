/*
 * Registers three router bodies that act on the project named in the call context, and keeps the
 * view mode for projects and sessions as plain text in two maps. A session's mode is a default:
 * set_view without a project stores it, and adoptSessionView later copies it to a project the
 * session claims. A missing entry reads as visible in both maps. Undo goes either through the
 * round's snapshot or through the project's own undo steps.
 */
#include "Tavlen/ai/AIViewTools.h"

#include "Tavlen/editor/OpenProjects.h"
#include "Tavlen/editor/VideoEditProject.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

namespace {

VideoEditProject& projectOf(OpenProjects& registry, const AICallContext& context) {
    // A context without a project id and an id the registry no longer knows end in the same error,
    // so the tool bodies can use the reference without a null check.
    VideoEditProject* project = context.projectID ? registry.project(*context.projectID) : nullptr;
    if (!project) throw AIToolError("Not done: no project is open in Orvik. Nothing was changed.");
    return *project;
}

}  // namespace

bool AIViewTools::isBackground(const std::string& session) const {
    auto it = sessionViews_.find(session);
    return it != sessionViews_.end() && it->second == "background";
}

std::string AIViewTools::projectView(const std::string& projectID) const {
    auto it = projectViews_.find(projectID);
    return it != projectViews_.end() && it->second == "background" ? "background" : "visible";
}

// Overwrites whatever mode the project had before, also when the session has set none, in which
// case the project becomes visible.
void AIViewTools::adoptSessionView(const std::string& projectID, const std::string& session) {
    auto it = sessionViews_.find(session);
    projectViews_[projectID] = it == sessionViews_.end() ? "visible" : it->second;
}

void AIViewTools::install(AIToolRouter& router) {
    // The bodies run later and reach the rounds and the last opened project through this pointer.
    // They also capture this object, which must therefore outlive their use by the router.
    router_ = &router;
    router.setBody(MCPToolName::undo, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                             AIToolRouter::Done done) {
        VideoEditProject& project = projectOf(registry_, context);
        // A round undo returns before steps is read, so steps has no effect when round is true.
        if (call.arguments.boolean("round") == true) {
            AIRound& round = router_->rounds().round(*context.projectID);
            if (!round.restoreSnapshot(project))
                throw AIToolError("There is nothing from this round of AI edits to undo.");
            return done(AIToolResult::ok(JSONValue::object({{"undone", "round"}}), true));
        }
        // A missing, zero or negative count becomes 1, and 200 becomes 50.
        const std::int64_t steps = std::clamp<std::int64_t>(call.arguments.integer("steps").value_or(1), 1, maximumUndoSteps);
        int undone = 0;
        for (std::int64_t i = 0; i < steps; ++i) {
            if (!project.canUndo()) {
                // Running out of steps is an error only when nothing was undone. Asking for 5 with
                // 2 available undoes both and reports 2.
                if (undone == 0) throw AIToolError("Orvik has nothing to undo.");
                break;
            }
            project.undo();
            ++undone;
        }
        done(AIToolResult::ok(JSONValue::object({{"undone_steps", undone}}), true));
    });

    router.setBody(MCPToolName::seek, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                             AIToolRouter::Done done) {
        const std::optional<double> time = call.arguments.number("time");
        if (!time) throw AIToolError("time is required.");
        VideoEditProject& project = projectOf(registry_, context);
        // The inner maximum keeps the upper bound from falling below 0, which std::clamp requires.
        const double target = std::clamp(*time, 0.0, std::max(0.0, project.state().duration()));
        project.clearSelection();
        project.setPlayheadTime(target);
        // The answer is rounded to milliseconds, 12.34567 becoming 12.346, while the playhead
        // keeps the exact target.
        done(AIToolResult::ok(JSONValue::object({{"playhead", std::round(target * 1000) / 1000}})));
    });

    router.setBody(MCPToolName::setView, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                AIToolRouter::Done done) {
        const std::optional<std::string> mode = call.arguments.choice("mode", {"visible", "background"});
        if (!mode) throw AIToolError("mode is required: visible or background.");
        // Calls without a session id share this one entry in the session map.
        const std::string session = context.session.value_or("anonymous");
        std::vector<std::string> ids;
        if (context.projectID) {
            ids.push_back(*context.projectID);
        } else {
            // Without a project the mode becomes the session's default and also reaches the
            // project it opened last, provided that one is still open. With a project, the
            // session's default stays as it was.
            sessionViews_[session] = *mode;
            if (auto last = router_->lastOpened(session); last && registry_.project(*last)) ids.push_back(*last);
        }
        JSONValue::Array acted;
        for (const std::string& id : ids) {
            projectViews_[id] = *mode;
            acted.emplace_back(id);
        }
        const char* note = *mode == "visible"
                               ? "Each project's window came forward once; Orvik then shows each change but does not "
                                 "jump forward again."
                               : "Orvik stays where it is and does not follow your edits; they still land in the "
                                 "project and can be undone.";
        done(AIToolResult::ok(JSONValue::object({{"view", *mode}, {"projects", JSONValue(std::move(acted))}, {"note", note}})));
    });
}

}  // namespace tavlen
