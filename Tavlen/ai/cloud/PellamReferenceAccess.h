#pragma once
// The read-access question for a generate call's reference files, asked before the parse tells
// whether they exist: a path the AI may not read reveals nothing of the file system until the
// user has let the AI read it.
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class AIWorkspace;
class VideoEditProject;
struct AIToolArguments;

struct PellamReferenceAccess {
    // The call's resolution of a path as the AI wrote it, for PellamReferencePlan::parse: the
    // workspace's fileURL in the folder the call works in. The workspace outlives the parse.
    static PellamReferenceFiles::Resolver resolver(const AIWorkspace& workspace, const std::optional<AICallContext>& context);
    // The paths the reference arguments name, as written, in the parse's order; values of any
    // other form are left to the parse to refuse.
    static std::vector<std::string> namedPaths(const AIToolArguments& arguments);
    // Nothing when the call may go on to the parse, else the question to answer with (a
    // confirm_token of an earlier question that covers the files lets it go on).
    static std::optional<AIToolResult> requireReadAccess(const AIToolArguments& arguments, AIWorkspace& workspace,
                                                         const VideoEditProject* project,
                                                         const std::optional<AICallContext>& context);
};

}  // namespace tavlen
