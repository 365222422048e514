/*
 * Connects two tool names in the router to the functions that do the work, handing each the shared
 * workspace and the project the call belongs to, if it names one. install must run before the
 * router can answer these tools through this object.
 */
#include "Tavlen/ai/files/AIFileTools.h"

#include "Tavlen/ai/files/AIDocumentReader.h"
#include "Tavlen/ai/files/AIFileOperations.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

namespace tavlen {

using mcpkit::MCPToolName;

AIFileTools::AIFileTools(OpenProjects& registry, AIWorkspace& workspace, AIAccessStore& access,
                         AIConfirmations& confirmations)
    : registry_(registry), workspace_(workspace), access_(access), confirmations_(confirmations) {}

VideoEditProject* AIFileTools::project(const AIToolRouter::Call& call) const {
    return call.contextProject ? registry_.project(*call.contextProject) : nullptr;
}

void AIFileTools::install(AIToolRouter& router) {
    // The bodies capture this, so the object must outlive their use by the router.
    router.setBody(MCPToolName::readDocument, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                     AIToolRouter::Done done) {
        AIDocumentReader::readDocument(call, context, workspace_, project(call), std::move(done));
    });
    router.setBody(MCPToolName::manageFiles, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                    AIToolRouter::Done done) {
        // Answers before returning, unlike the document reader, which is given done to call later.
        done(AIFileOperations::manageFiles(call.arguments, context, workspace_, access_, confirmations_, project(call)));
    });
}

}  // namespace tavlen
