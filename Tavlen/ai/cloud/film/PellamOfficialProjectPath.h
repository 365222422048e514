#pragma once
// How official film work names the project it is bound to: the document's path, absolute and
// standardised ("." and ".." resolved, links not followed); none for a project never saved.
#include <optional>
#include <string>

namespace tavlen {

class VideoEditProject;

namespace PellamOfficialGenerateTool {

std::optional<std::string> savedProjectPath(const VideoEditProject& project);

}  // namespace PellamOfficialGenerateTool
}  // namespace tavlen
