/*
 * Gives the router its handlers for undo, seek and set_view, and answers view mode questions from
 * the session. View modes are kept in session_ at two levels, per session and per project; this
 * class stores none itself. Undo and seek find their project through projectOf, act on it and call
 * `done` (or throw) before returning, while set_view may finish later because it waits for windows
 * in turn. The handlers capture `this`, so the object has to outlive their use by the router.
 */
#include "Tavlen/ai/project/AIViewTools.h"

#include "Tavlen/ai/router/AIToolUtilities.h"

#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

namespace {

VideoEditProject& projectOf(OpenProjects& registry, const AICallContext& context) {
    VideoEditProject* project = &callProject(registry, context);
    return *project;
}

}  // namespace

bool AIViewTools::isBackground(const std::string& session) const {
    return session_.sessionView(session) == AISession::ViewMode::background;
}

std::string AIViewTools::projectView(const std::string& projectID) const {
    return std::string(AISession::rawValue(session_.projectView(projectID)));
}

void AIViewTools::adoptSessionView(const std::string& projectID, const std::string& session) {
    session_.adoptSessionView(projectID, session);
}

void AIViewTools::install(AIToolRouter& router) {
    // Kept for the handlers: undo reaches the rounds and set_view the opened projects through this
    // pointer.
    router_ = &router;
    router.setBody(MCPToolName::undo, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                             AIToolRouter::Done done) {
        VideoEditProject& project = projectOf(registry_, context);
        // A round undo goes back to the snapshot in one move and ignores `steps`; with `round`
        // absent or false the call counts single steps below.
        if (call.arguments.boolean("round") == true) {
            AIRound& round = router_->rounds().round(*context.projectID);
            if (!round.restoreSnapshot(project))
                throw AIToolError("There is nothing from this round of AI edits to undo.");
            AIToolResult result = AIToolResult::ok(JSONValue::object({{"undone", "round"}}), true);
            result.restoresRound = true;
            return done(std::move(result));
        }
        // A missing count means 1, and a given one is forced into 1 to 50: 0 or -4 becomes 1, 200
        // becomes 50.
        const std::int64_t steps = std::clamp<std::int64_t>(call.arguments.integer("steps").value_or(1), 1, maximumUndoSteps);
        int undone = 0;
        for (std::int64_t i = 0; i < steps; ++i) {
            if (!project.canUndo()) {
                // An empty history is an error only when nothing was undone. Asked for 5 steps
                // with 2 available, the third pass breaks out and the answer says undone_steps 2.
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
        // std::clamp needs an upper bound not below the lower one, hence the inner max. With a
        // duration of 10, a time of 12 becomes 10 and -3 becomes 0.
        const double target = std::clamp(*time, 0.0, std::max(0.0, project.state().duration()));
        // The seek is the AI's own request: it moves the playhead even in the background. It
        // selects nothing, so the selection stays as it is.
        AIEditReveal reveal;
        reveal.time = target;
        session_.revealEdit(reveal, project, *context.projectID, true);
        // The answer is rounded to three decimals, 1.23456 to 1.235, while the reveal was given
        // the unrounded target.
        done(AIToolResult::ok(JSONValue::object({{"playhead", std::round(target * 1000) / 1000}})));
    });

    router.setBody(MCPToolName::setView, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                AIToolRouter::Done done) {
        const std::optional<std::string> mode = call.arguments.choice("mode", {"visible", "background"});
        if (!mode) throw AIToolError("mode is required: visible or background.");
        const std::string session = context.session.value_or("anonymous");
        // The dereference relies on viewModeFromRaw knowing both words listed above.
        const AISession::ViewMode viewMode = *AISession::viewModeFromRaw(*mode);
        std::vector<std::string> ids;
        // A call tied to a project changes that project's mode and leaves the session's own mode
        // alone; without one, the session and its opened projects change together.
        if (context.projectID) {
            ids.push_back(*context.projectID);
        } else {
            session_.setSessionView(session, viewMode);
            ids = router_->openedProjects(session);  // oldest first
        }
        JSONValue::Array acted;
        // The modes are stored before the first window is touched, so a window that fails later
        // leaves them changed.
        for (const std::string& id : ids) {
            session_.setProjectView(id, viewMode);
            acted.emplace_back(id);
        }
        const char* note = *mode == "visible"
                               ? "Each project's window came forward once; Orvik then shows each change but does not "
                                 "jump forward again."
                               : "Orvik stays where it is and does not follow your edits; they still land in the "
                                 "project and can be undone.";
        JSONValue answer = JSONValue::object({{"view", *mode}, {"projects", JSONValue(std::move(acted))}, {"note", note}});
        // Each project's window follows the mode, one after the other; the first failure ends the call.
        auto next = std::make_shared<std::function<void(std::size_t)>>();
        // Projects are looked up at each step: one may close while an earlier window is awaited.
        *next = [this, ids, background = viewMode == AISession::ViewMode::background, context, answer, done,
                 weak = std::weak_ptr(next)](std::size_t index) {
            if (index == ids.size()) return done(AIToolResult::ok(answer));
            // The lock succeeds because the caller still owns the function: the local `next` for
            // the first step, the previous callback's `self` after that.
            auto self = weak.lock();
            VideoEditProject* project = registry_.project(ids[index]);
            // A project closed meanwhile is skipped, though its id stays in the answer, which was
            // built beforehand.
            if (!project) return (*self)(index + 1);
            presentProjectWindow(registry_, session_, *project, background, context,
                                 [self, index, done](std::optional<AIToolError> error) {
                                     if (error) return done(std::move(*error));
                                     (*self)(index + 1);
                                 });
        };
        (*next)(0);
    });
}

}  // namespace tavlen
