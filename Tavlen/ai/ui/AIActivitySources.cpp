/*
 * Finds a project's round by way of its short id; a missing registry or unlisted project gives an
 * empty id, which is never looked up.
 */
#include "Tavlen/ai/ui/AIActivitySources.h"

#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

namespace tavlen {

std::string AIActivitySources::projectID(const VideoEditProject& project) const {
    return registry ? registry->shortID(project) : std::string();
}

AIRound* AIActivitySources::round(const VideoEditProject& project) const {
    if (!rounds) return nullptr;
    const std::string id = projectID(project);
    return id.empty() ? nullptr : &rounds->round(id);
}

}  // namespace tavlen
