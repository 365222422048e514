#pragma once
// open_folder: makes a folder the AI's workspace and lists the media in it (size, and for
// pictures and sound their length, frame size and rate) so the AI can choose what to import.
// The root, top-level folders, the home folder and whole drives are never opened: every file of
// an opened folder may be read without asking. Main thread only.
#include "Tavlen/ai/AIMediaScan.h"
#include "Tavlen/ai/AIToolRouter.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace tavlen {

class AIWorkspace;
class OpenProjects;
class VideoEditProject;

class AIFolderTool {
public:
    static constexpr std::int64_t defaultFiles = 400;
    static constexpr std::int64_t mostFiles = 2000;

    AIFolderTool(OpenProjects& registry, AIWorkspace& workspace);
    void install(AIToolRouter& router);

    void openFolder(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    // One listed file as the AI sees it; probes pictures and sound through the project's caches.
    void describeFile(const AIMediaScan::Entry& entry, const std::filesystem::path& folder, VideoEditProject& project,
                      std::function<void(mcpkit::JSONValue)> done);

private:
    OpenProjects& registry_;
    AIWorkspace& workspace_;
};

}  // namespace tavlen
