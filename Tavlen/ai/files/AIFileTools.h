// The AI file tools: the folder tool, the media scan, the document reader and the file operations.
#pragma once
// The bodies of read_document and manage_files, installed in the router. Main thread only.
#include "Tavlen/ai/router/AIToolRouter.h"

namespace tavlen {

class AIAccessStore;
class AIConfirmations;
class AIWorkspace;
class OpenProjects;
class VideoEditProject;

class AIFileTools {
public:
    AIFileTools(OpenProjects& registry, AIWorkspace& workspace, AIAccessStore& access, AIConfirmations& confirmations);
    void install(AIToolRouter& router);

private:
    VideoEditProject* project(const AIToolRouter::Call& call) const;

    OpenProjects& registry_;
    AIWorkspace& workspace_;
    AIAccessStore& access_;
    AIConfirmations& confirmations_;
};

}  // namespace tavlen
