/*
 * Turns one call of the look tool into one LookRequest and hands it to a single mode object. The
 * installed router body calls look, which first lets choose read and check the shared arguments,
 * then fills the request and moves it, done callback included, into the chosen mode's run. A
 * refusal in choose is thrown while look still holds done, so it reaches the caller of look as an
 * exception and not through the callback.
 */
#include "Tavlen/ai/perception/AILookTool.h"

#include "Tavlen/editor/workspace/OpenProjects.h"
#include "mcp-kit/MCPToolName.h"

namespace tavlen {

AILookTool::AILookTool(LookServices services) : services_(services), shots_(services), textScan_(services) {}

void AILookTool::install(AIToolRouter& router) {
    // The body keeps a bare this, so this object must outlive the router's use of it and must not
    // move.
    router.setBody(mcpkit::MCPToolName::look,
                   [this](const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
                       look(call, context, std::move(done));
                   });
}

AILookTool::Choice AILookTool::choose(const AIToolArguments& arguments) {
    Choice choice;
    const auto size = arguments.choice("size", {"small", "medium", "large"});
    if (size == "small") choice.size = AILookSize::small;
    if (size == "large") choice.size = AILookSize::large;
    choice.includeImage = arguments.boolean("image").value_or(true);
    // Checked before the mode is known, so a count of 0 or 13 is refused even for a mode that
    // would not read it; a missing count passes.
    if (const auto count = arguments.integer("count"); count && (*count < 1 || *count > mostCount))
        throw AIToolError("count must be between 1 and " + std::to_string(mostCount) + ".");
    // The first argument that chooses a mode wins; later ones are left to that mode to read.
    if (arguments.boolean("shots") == true)
        choice.mode = Mode::shots;
    else if (arguments.boolean("text_scan") == true)
        choice.mode = Mode::textScan;
    else if (arguments.strings("files"))
        choice.mode = Mode::files;
    else if (arguments.string("file"))
        choice.mode = Mode::file;
    else
        choice.mode = Mode::timeline;
    return choice;
}

void AILookTool::look(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    const Choice choice = choose(call.arguments);
    LookRequest request;
    request.arguments = call.arguments;
    request.context = context;
    if (services_.projects && call.contextProject) request.project = services_.projects->project(*call.contextProject);
    request.size = choice.size;
    request.includeImage = choice.includeImage;
    request.services = services_;
    request.done = std::move(done);
    // The chosen run owns the request from here on, and with it the duty to call done.
    switch (choice.mode) {
    case Mode::shots: return shots_.run(std::move(request));
    case Mode::textScan: return textScan_.run(std::move(request));
    case Mode::files: return files_.run(std::move(request));
    case Mode::file: return file_.run(std::move(request));
    case Mode::timeline: return timeline_.run(std::move(request));
    }
}

}  // namespace tavlen
