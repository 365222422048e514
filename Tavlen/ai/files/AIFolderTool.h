#pragma once
// open_folder: makes a folder the AI's workspace and lists the media in it (size, and for
// pictures and sound their length, frame size and rate) so the AI can choose what to import.
// The root, top-level folders, the home folder and whole drives are never opened: every file of
// an opened folder may be read without asking. Main thread only.
#include "Tavlen/ai/files/AIMediaScan.h"
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/files/AIFinderSelection.h"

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
    // A listing narrowed to a selection scans this many files before narrowing.
    static constexpr std::int64_t selectionScanLimit = 20000;

    AIFolderTool(OpenProjects& registry, AIWorkspace& workspace);
    void install(AIToolRouter& router);

    void openFolder(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    // Where from_finder takes the selection from (the file manager's, which Linux never shares).
    using SelectionReader = std::function<void(std::function<void(AIFinderSelection::Selection)>)>;
    void setSelectionReader(SelectionReader reader) { readSelection_ = std::move(reader); }
    // One listed file as the AI sees it; probes pictures and sound through the project's caches.
    void describeFile(const AIMediaScan::Entry& entry, const std::filesystem::path& folder, VideoEditProject& project,
                      std::function<void(mcpkit::JSONValue)> done);

private:
    // Opens the folder, scans it off the main thread (narrowed to `selected` when given) and
    // describes what it found.
    void list(const std::filesystem::path& folder, std::int64_t limit,
              const std::optional<std::vector<std::filesystem::path>>& selected, const AIToolRouter::Call& call,
              const AICallContext& context, AIToolRouter::Done done);

    void describeAll(AIMediaScan::Result scan, const std::filesystem::path& folder, std::int64_t limit,
                     mcpkit::JSONValue::Object answer, VideoEditProject& project, AIToolRouter::Done done);

    OpenProjects& registry_;
    AIWorkspace& workspace_;
    SelectionReader readSelection_ = AIFinderSelection::read;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // scans that end after the tool do nothing
};

}  // namespace tavlen
