/*
 * Copies a project's identity into an owner record; token and generation come from one read, and a
 * later rename does not change the stored title.
 */
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"

#include "Tavlen/cloud/tasks/AppRunID.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

namespace tavlen {

CloudTaskOwner CloudTaskOwner::of(const VideoEditProject& project, std::string shortID) {
    const std::uint64_t generation = project.documentGeneration();
    return {generation, appProjectToken(generation), std::move(shortID), project.displayName()};
}

}  // namespace tavlen
