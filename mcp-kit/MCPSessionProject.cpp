/*
 * Remembers the projects one session has worked with and attaches the fitting one to outgoing
 * requests. note() learns from responses, and stamp() uses that record for the next request.
 * projects_ keeps the latest opened or first seen at the back, and last_ is the default project;
 * one mutex guards both.
 */
#include "mcp-kit/MCPSessionProject.h"

#include <algorithm>
#include <utility>

namespace mcpkit {

using MCPBridge::ProjectStamp;

MCPSessionProject::MCPSessionProject(std::string session) : session_(std::move(session)) {}

std::optional<ProjectStamp> MCPSessionProject::current() const {
    std::lock_guard guard(lock_);
    return last_;
}

std::vector<ProjectStamp> MCPSessionProject::all() const {
    std::lock_guard guard(lock_);
    return projects_;
}

bool MCPSessionProject::denotesSameProject(const ProjectStamp& a, const ProjectStamp& b) {
    if (a.isSameProject(b)) return true;
    // Stamps that fail isSameProject() still match when both have an id and the ids and run()
    // values are equal.
    return a.id && b.id && *a.id == *b.id && a.run() == b.run();
}

MCPBridge::Request MCPSessionProject::stamp(const MCPBridge::Request& request) const {
    MCPBridge::Request copy = request;
    copy.session = session_;
    std::lock_guard guard(lock_);
    if (const std::string* wanted = request.arguments.stringMember("project")) {
        // An explicit id with no match leaves the project empty instead of falling back to last_,
        // which could be a different project. The search runs from the back, so the newest entry
        // with that id wins.
        copy.project.reset();
        for (auto it = projects_.rbegin(); it != projects_.rend(); ++it)
            if (it->id && *it->id == *wanted) {
                copy.project = *it;
                break;
            }
    } else {
        copy.project = last_;
    }
    return copy;
}

void MCPSessionProject::note(std::string_view tool, const MCPBridge::Response& response) {
    if (!response.project) return;
    const ProjectStamp& stamp = *response.project;
    const JSONValue* isError = response.result["isError"];
    const bool error = isError != nullptr && isError->boolValue() == true;
    const auto same = [&](const ProjectStamp& other) { return denotesSameProject(other, stamp); };

    std::lock_guard guard(lock_);
    if (tool == "open_project" || tool == "new_project") {
        if (error) return;
        // Erasing before appending moves a reopened project to the back without a duplicate: A, B
        // becomes B, A after reopening A.
        std::erase_if(projects_, same);
        projects_.push_back(stamp);
        last_ = stamp;
    } else if (tool == "close_project") {
        if (error) return;
        std::erase_if(projects_, same);
        // With A, B held and B the default, closing B makes A the default, while closing A leaves
        // B in place.
        if (last_ && same(*last_)) {
            if (projects_.empty())
                last_.reset();
            else
                last_ = projects_.back();
        }
    } else {
        // Other tools refresh a known stamp in place, keeping its position. A project not seen
        // before is added, but becomes the default only if there is none.
        const auto found = std::find_if(projects_.begin(), projects_.end(), same);
        if (found != projects_.end()) {
            *found = stamp;
            if (last_ && same(*last_)) last_ = stamp;
        } else {
            projects_.push_back(stamp);
            if (!last_) last_ = stamp;
        }
    }
}

}  // namespace mcpkit
