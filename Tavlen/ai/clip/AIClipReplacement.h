#pragma once
// The file argument of a clip edit turned into a checked replacement: the path resolved for
// the calling AI, read access checked, the file probed as an import and, for an image replacing
// a picture clip, converted into the still video clip the timeline plays.
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "model/timeline/ClipFileReplacement.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace tavlen {

class AIWorkspace;
class VideoEditProject;

namespace AIClipEdit {

// The path as the AI gave it: in the call's folder, else beside the project document.
std::filesystem::path replacementPath(const std::string& argument, const AIWorkspace& workspace,
                                      const std::optional<AICallContext>& context,
                                      const std::optional<std::filesystem::path>& documentURL);

using ReplacementOutcome = std::variant<ClipFileReplacement, AIToolError>;
// `done` runs on the main thread (not at all when the project goes first). The clip is the
// working copy of the edit.
void replacementFile(const std::string& argument, const EditClip& clip, VideoEditProject& project,
                     const AIWorkspace& workspace, const std::optional<AICallContext>& context,
                     std::function<void(ReplacementOutcome)> done);

}  // namespace AIClipEdit
}  // namespace tavlen
